#pragma once
// Records what the client asks the desktop to open (app/OpenUrlHook.h) instead of opening it.
//
//   OpenUrlRecorder opened;
//   ... select the text of a corner tip ...
//   QCOMPARE(opened.Urls(), QList<QUrl>{QUrl::fromLocalFile(folder)});
//
// Installs its hook on construction and removes it on destruction. GUI thread only.
#include <QList>
#include <QUrl>

class OpenUrlRecorder
{
public:
    explicit OpenUrlRecorder(bool result = true);
    ~OpenUrlRecorder();
    OpenUrlRecorder(const OpenUrlRecorder &) = delete;
    OpenUrlRecorder &operator=(const OpenUrlRecorder &) = delete;

    QList<QUrl> Urls() const { return m_urls; }

private:
    QList<QUrl> m_urls;
};
