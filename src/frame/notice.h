#pragma once
// A message for the user from a part of the main window that does not show
// message boxes itself (the drive bar): the window decides how it is shown.
#include <QString>
#include <functional>

class QWidget;

namespace morvane {

enum class NoticeIcon { None, Information, Warning };
struct Notice {
    NoticeIcon icon = NoticeIcon::None;
    QString caption;
    QString text;
};
// Shows a notice and returns when the user has seen it.
using NoticeHandler = std::function<void(const Notice&)>;

// The notice as a modal message box over `parent` with an OK button.
void ShowNoticeBox(QWidget* parent, const Notice& notice);

} // namespace morvane
