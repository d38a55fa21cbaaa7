#pragma once
// Answers the next pop-up menu that opens: chooses the entry with the given text (Return on it),
// or closes the menu when it has none, and keeps the texts the menu offered. Made before the
// click that opens the menu; GUI thread only.
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

class NextMenuChoice : public QObject
{
public:
    explicit NextMenuChoice(const QString &text) : m_text(text)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { Look(); });
        m_poll.start();
    }

    // The entries of the menu that opened (empty while none has).
    QStringList Texts() const { return m_texts; }

private:
    void Look()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        m_poll.stop();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            m_texts << action->text();
            if (action->text() == m_text)
                chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    }

    QString m_text;
    QStringList m_texts;
    QTimer m_poll;
};
