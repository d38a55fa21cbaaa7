/*
 * Gives a test a ready CBackUpControl and collects what it does to the user interface in shutdowns
 * and notices. setUp() builds the tree, logs in, resets the shared backup state, creates window
 * and control, and then sets the port and the notice driver; it returns false when a step it
 * checks fails. The driver and the shutdown function capture this, so the fixture must stay in
 * place until tearDown(). A test assigns script after setUp(), which clears it.
 */
#pragma once
// A client link to the backup program for tests: a temporary program tree with the real Orbek
// copied beside the (absent) client, the administrator logged in, a free loopback port, the
// prompts recorded, the main window's shut-down recorded and the wait notice run through a
// driver that records what it showed and can script the wait.
#include "PromptRecorder.h"
#include "TempProgramTree.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "mainwindow/BackUpControl.h"
#include "mainwindow/ModalNotice.h"
#include "store/DataCenter.h"

#include <QDialog>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class BackupLinkFixture
{
public:
    // A snapshot of one wait notice: text, modality and parent are taken before it runs,
    // visibleAfter once exec() has returned.
    struct Notice
    {
        QString text;
        bool modal = false;
        QWidget *parent = nullptr;
        bool visibleAfter = true;
    };

    bool setUp()
    {
        shutdowns.clear();
        notices.clear();
        safetyFired = false;
        script = nullptr;
        tree.reset(new TempProgramTree(TempProgramTree::Empty));
        if (!tree->isValid() || !installOrbek())
            return false;
        if (!CDataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin")))
            return false;
        CGlobalContext *context = CGlobalContext::GetInstance();
        // The context is one object for the whole process, so values left by an earlier test have
        // to be reset.
        context->m_nBackupState = 0;
        context->m_bCloseAfterBackupQuit = false;
        context->m_bRestartAfterBackupQuit = false;
        prompts.reset(new PromptRecorder(1));
        window.reset(new QWidget);
        control.reset(new CBackUpControl(window.get()));
        control->SetShutdownFunction([this](bool restart, bool ask) {
            shutdowns.append({restart, ask});
        });
        port = freePort();
        client().SetCommandPort(port);
        SetModalNoticeDriver([this](QDialog *notice) {
            Notice seen;
            const QLabel *label = notice->findChild<QLabel *>();
            seen.text = label ? label->text() : QString();
            seen.modal = notice->isModal();
            seen.parent = notice->parentWidget();
            // The dialog may be deleted while exec() runs. The guard then turns null and
            // visibleAfter becomes false without touching the dead object.
            QPointer<QDialog> guard(notice);
            // The zero timer fires only when exec() processes events, so the script finds the
            // notice already open.
            if (script)
                QTimer::singleShot(0, notice, [this, notice] { script(notice); });
            // A wait that never ends would hang the test: end it and say so.
            QTimer::singleShot(30000, notice, [this, notice] {
                safetyFired = true;
                CloseWaitNotice(notice);
            });
            const int result = notice->exec();
            seen.visibleAfter = guard && guard->isVisible();
            notices.append(seen);
            return result;
        });
        return port != 0;
    }

    void tearDown()
    {
        // The control goes before the window whose pointer it was given.
        control.reset();
        window.reset();
        SetModalNoticeDriver({});
        prompts.reset();
        tree.reset();
        script = nullptr;
    }

    CClient &client() { return control->Client(); }
    static int state() { return CGlobalContext::GetInstance()->m_nBackupState.load(); }

    static QString distOrbek()
    {
        // The environment variable takes precedence over the folder set at build time.
        QString dist = QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR"));
        if (dist.isEmpty())
            dist = QStringLiteral(CORVANE_TEST_DIST_DIR);
        return dist + QStringLiteral("/bin/Orbek");
    }

    QString orbekPath() const { return tree->binDir() + QStringLiteral("/Orbek"); }

    bool installOrbek() const
    {
        // QFile::copy() does not overwrite, so an earlier copy has to go first.
        QFile::remove(orbekPath());
        return QFile::copy(distOrbek(), orbekPath()) &&
               QFile::setPermissions(orbekPath(),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString log() const
    {
        QFile f(tree->binDir() + QStringLiteral("/log/Orbek.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The program has started and listens (it logs that once per run).
    int listeningCount() const { return log().count(QStringLiteral("listening on 127.0.0.1:")); }

    // Port 0 lets the system choose. The probe closes on return and releases the port. If
    // listening failed, the result is 0 and setUp() reports false.
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    static QString tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }

    std::unique_ptr<TempProgramTree> tree;
    std::unique_ptr<PromptRecorder> prompts;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<CBackUpControl> control;
    QList<QPair<bool, bool>> shutdowns;
    QList<Notice> notices;
    std::function<void(QDialog *)> script;
    bool safetyFired = false;
    quint16 port = 0;
};
