#pragma once
// "Antenna preset list": the window of AntennaListModel, for editing the list or choosing a preset.
#include <QDialog>

#include "dialogs/antenna_list_model.h"

class QListWidget;

namespace gpr {

class CAntennaDlg : public QDialog {
    Q_OBJECT
public:
    CAntennaDlg(QWidget* parent, AntennaListModel& model);
    int DoModal();

private:
    void Push();
    void Pull();

    AntennaListModel& m_model;
    QListWidget* m_listPresets;
};

}  // namespace gpr
