#pragma once
// Answers the backup window's questions from a script and records them, so
// that no test waits on a modal box.
#include "backupsim/backup_dialog.h"

#include <QString>
#include <utility>
#include <vector>

namespace morvane::test {

struct ScriptedAsker {
    std::vector<std::pair<QString, QString>> asked;    // caption, text
    std::vector<QMessageBox::StandardButton> answers; // used in order; then Ok

    void Install(CBackupDialog& dialog)
    {
        dialog.SetAsker([this](QMessageBox::Icon, const QString& caption, const QString& text,
                               QMessageBox::StandardButtons) {
            asked.emplace_back(caption, text);
            if (answers.empty())
                return QMessageBox::Ok;
            const auto a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
};

} // namespace morvane::test
