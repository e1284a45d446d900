#pragma once
// Stands in for the desktop in the interface tests: handed to
// QDesktopServices::setUrlHandler(scheme, &catcher, "open"), it keeps every
// URL the program asks the desktop to open instead of opening it.
#include <QList>
#include <QObject>
#include <QUrl>

namespace morvane::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The slot name QDesktopServices calls.
    void open(const QUrl& url) { urls << url; }
};

} // namespace morvane::test
