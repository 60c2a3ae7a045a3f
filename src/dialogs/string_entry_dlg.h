#pragma once
// One line of text under a caption and a prompt the caller gives; used for a new preset's name.
#include <QDialog>
#include <string>

class QLineEdit;
class QLabel;

namespace gpr {

class CStringEntryDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxChars = 20;

    explicit CStringEntryDlg(QWidget* parent = nullptr);

    // Runs the dialog; QDialog::Accepted after OK, when m_strText holds the text.
    int DoModal();

    std::string m_strText;
    std::string m_strCaption;
    std::string m_strPrompt;

    QLineEdit* edit() const { return m_edit; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnOK();

    QLabel* m_prompt;
    QLineEdit* m_edit;
};

}  // namespace gpr
