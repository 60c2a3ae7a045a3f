#pragma once
// Answers the filters library's own modal editor as an operator would: the scripted runner lets the library
// show it (the one window tests open for real: its chain is the library's own), and once it shows this adds
// the kinds named and presses OK. *shown counts the editors answered.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "scripted_dialogs.h"

namespace gpr::test {

inline void AnswerFilterEditor(ScriptedDialogs& dialogs, std::vector<QString> kinds, int* shown) {
    dialogs.Answer(DialogId::FilterEditor, [kinds, shown](DialogRequest& r) {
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
        return r.show(r.parent);
    });
}

}  // namespace gpr::test
