#pragma once
// Answers the filters library's own modal editor as an operator would: once it shows, adds the kinds named
// and presses OK. *shown counts the editors answered.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <vector>

namespace gpr::test {

inline void AnswerFilterEditor(std::vector<QString> kinds, int* shown) {
    QTimer::singleShot(0, [kinds, shown] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        ++*shown;
        auto* kind = dlg->findChild<QComboBox*>("kind");
        auto* add = dlg->findChild<QPushButton*>("add");
        for (const QString& k : kinds) {
            if (!kind || !add) break;
            kind->setCurrentIndex(kind->findText(k));
            add->click();
        }
        dlg->accept();
    });
}

}  // namespace gpr::test
