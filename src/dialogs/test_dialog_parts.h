/*
 * Small inline helpers for the test dialogs: text conversions between std::string and Qt, line
 * edits and push buttons named by a control id, and a single-trace callback bound to a
 * CMeasureApp.
 */
#pragma once
// The pieces the antenna-test and noise-test dialogs build their controls from.
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <string>

#include "acquisition/measure_app.h"
#include "dialogs/ant_test_model.h"

namespace gpr::test_dialog_parts {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QLineEdit* e) { return e->text().toStdString(); }

inline QLineEdit* Edit(QWidget* parent, const char* id, bool readOnly = false, bool right = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    e->setReadOnly(readOnly);
    if (right)
        e->setAlignment(Qt::AlignRight);
    return e;
}

inline QPushButton* Button(QWidget* parent, const char* text, const char* id)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(id);
    // Auto-default is off, so pressing Enter in an edit does not press this button.
    b->setAutoDefault(false);
    return b;
}

inline AntTestModel::Acquire AcquireFrom(CMeasureApp& measure)
{
    // The lambda holds a reference to measure, so that CMeasureApp must outlive the callback.
    return [&measure](int16_t* dst, int capacity) { measure.AcquireSingleTrace(dst, capacity); };
}

}  // namespace gpr::test_dialog_parts
