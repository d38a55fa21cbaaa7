#pragma once
// The application style sheet the program ships (Resources/Style.conf of the built tree, named by
// CORVANE_DIST_DIR) set on the application while the object lives, for tests of what a widget
// looks like under the real skin; the plain look comes back when it goes.
#include <QApplication>
#include <QDir>
#include <QFile>

class ShippedStyleSheet
{
public:
    ShippedStyleSheet()
    {
        QFile style(QDir(QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR")))
                        .filePath(QStringLiteral("Resources/Style.conf")));
        m_loaded = style.open(QIODevice::ReadOnly);
        if (m_loaded)
            qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
    }
    ~ShippedStyleSheet() { qApp->setStyleSheet(QString()); }
    ShippedStyleSheet(const ShippedStyleSheet &) = delete;
    ShippedStyleSheet &operator=(const ShippedStyleSheet &) = delete;

    bool Loaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};
