/*
 * Builds a one-line text entry as a tool window. The caller sets m_strCaption, m_strPrompt and
 * m_strText before DoModal, showEvent copies them into the window each time it opens, and OK
 * copies the edit back into m_strText before accepting.
 */
#include "dialogs/string_entry_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace gpr {

CStringEntryDlg::CStringEntryDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_prompt(new QLabel(this)), m_edit(new QLineEdit(this))
{
    m_edit->setObjectName("edit1033");
    m_edit->setMaxLength(kMaxChars);
    auto* row = new QHBoxLayout;
    // Plain text, so a prompt holding markup characters is shown as written.
    m_prompt->setTextFormat(Qt::PlainText);
    row->addWidget(m_prompt);
    row->addWidget(m_edit, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void CStringEntryDlg::showEvent(QShowEvent* event)
{
    setWindowTitle(QString::fromStdString(m_strCaption));
    m_prompt->setText(QString::fromStdString(m_strPrompt));
    m_edit->setText(QString::fromStdString(m_strText));
    QDialog::showEvent(event);
}

int CStringEntryDlg::DoModal() { return exec(); }

void CStringEntryDlg::OnOK()
{
    // left(kMaxChars) keeps the result to at most 20 Qt characters; after the UTF-8 conversion the
    // std::string may still be longer than 20 bytes.
    m_strText = m_edit->text().left(kMaxChars).toStdString();
    accept();
}

}  // namespace gpr
