#pragma once
// The backup program's command channel and timed recording. Listens on 127.0.0.1 for the
// client's command lines, each "<token> <command>\n" where the token is the one the client
// passed to this run of the program in its environment; a line with another token closes its
// connection unanswered. Commands and answers:
//   "qprocess::start" / "qprocess::resum": timed recording on; answer "qprocess::resum\n" when it
//       was paused, "qprocess::start\n" when it already ran;
//   "qprocess::pause": timed recording off; answer "qprocess::pause\n";
//   "qprocess::restart": the plan files and the alarm linkage are read again; answer
//       "qprocess::restart\n";
//   "qprocess::quite": answer "qprocess::quite\n" and leave the event loop.
// While timed recording is on, the schedule is checked once a second on the program's clock
// (Clock()); inside a time section the plan's cameras are recorded, outside and while paused
// they are not (alarm recording goes on: see COrbekRecorder). Main thread only.
#include "OrbekRecorder.h"
#include "OrbekSchedule.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <optional>

class COrbekLog;
class QTcpSocket;

class COrbekServer : public QObject
{
    Q_OBJECT
public:
    COrbekServer(const QByteArray &token, const QString &userFolder, bool timeRecord,
                 COrbekLog *log, QObject *parent = nullptr);

    // Reads the plan, listens on 127.0.0.1:port and starts the schedule check; false when the
    // port cannot be taken.
    bool Start(quint16 port);
    quint16 Port() const { return m_server.serverPort(); }
    bool IsRecording() const { return m_bRecording; }
    COrbekRecorder &Recorder() { return m_recorder; }

public slots:
    // Looks at the clock now: a section that began or ended starts or ends the recording.
    void slot_CheckSchedule();

private slots:
    void slot_NewConnection();
    void slot_ReadCommands();

private:
    void HandleCommand(QTcpSocket *socket, int code);
    void Reply(QTcpSocket *socket, int code);
    void LoadPlan();
    void EndActiveSection(const QString &why);

    QByteArray m_token;
    QString m_strUserFolder;
    bool m_bRecording;
    COrbekLog *m_pLog;
    COrbekSchedule m_schedule;
    COrbekRecorder m_recorder;
    std::optional<ORBEK_SECTION> m_active; // the section being recorded
    QTcpServer m_server;
    QTimer m_timer;
};
