#pragma once
// Answers the decode-password box as the operator does, for DialogDriver::Interact: types the
// password and clicks OK; `beforeOk`, when given, runs in between (a test that ends the device
// logic while the box is up). A dialog of another kind is rejected. GUI thread only.
#include "mainwindow/DecodePasswordDlg.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <functional>

inline std::function<void(QDialog *)> TypeDecodePassword(const QString &password,
                                                         std::function<void()> beforeOk = {})
{
    return [password, beforeOk](QDialog *dialog) {
        auto *ask = qobject_cast<CDecodePasswordDlg *>(dialog);
        if (!ask) {
            dialog->reject();
            return;
        }
        QTest::keyClicks(ask->PasswordEdit(), password);
        if (beforeOk)
            beforeOk();
        QTest::mouseClick(ask->OkButton(), Qt::LeftButton);
    };
}
