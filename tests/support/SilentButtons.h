#pragma once
// The buttons under a widget that show a picture alone and say nothing on hover: no text and no
// tool tip. Check boxes and radio buttons are left out (their label stands beside them), and so
// is the blank corner button of a table (Qt's own select-all, which shows nothing).
// Named by object name (or class) and parent, for a failure message. The test's GUI thread.
#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

inline QStringList SilentButtons(const QWidget *root, bool visibleOnly)
{
    QStringList silent;
    const QList<QAbstractButton *> buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button) ||
            button->inherits("QTableCornerButton"))
            continue;
        if (visibleOnly && !button->isVisibleTo(root))
            continue;
        if (!button->text().trimmed().isEmpty() || !button->toolTip().trimmed().isEmpty())
            continue;
        const QString name = button->objectName().isEmpty()
                                 ? QString::fromLatin1(button->metaObject()->className())
                                 : button->objectName();
        const QWidget *parent = button->parentWidget();
        silent << name + QStringLiteral(" in ") +
                      (parent ? (parent->objectName().isEmpty()
                                     ? QString::fromLatin1(parent->metaObject()->className())
                                     : parent->objectName())
                              : QStringLiteral("-"));
    }
    return silent;
}
