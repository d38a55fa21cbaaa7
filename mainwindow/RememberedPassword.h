#pragma once
// Where the login dialog keeps the remembered login password of an installation (its ../User
// folder). Where the desktop's keyring runs (a Secret Service on the session bus) the password
// is kept there, under the installation's folder, and nowhere on disk beside the users; where
// none runs, as "Login/PW" of the global Config.ini, enciphered under the installation's key
// file (app/RememberedLogin.h). A copy in Config.ini found while a keyring runs moves into the
// keyring and is removed from the file and from the file's last good copy.
//
// GUI thread only: a keyring call waits on a local event loop (user input held back) until the
// keyring answers, at most a minute (a keyring may first ask the user to unlock it).
#include <QString>

// True when a keyring answers on the session bus now.
bool LoginKeyringRuns();

class CRememberedPassword
{
public:
    // userDir: the global ../User folder (Config.ini and the key file). Whether a keyring runs
    // is looked up here, once.
    explicit CRememberedPassword(const QString &userDir);

    bool InKeyring() const { return m_bKeyring; }

    // The remembered password, after moving a copy from Config.ini into a running keyring.
    // False when none is remembered or it cannot be read.
    bool Read(QString *plain);
    // Only the move of a Config.ini copy into a running keyring.
    void MoveFileCopyToKeyring();
    // Remembers plain in the keyring, or in Config.ini where no keyring runs. False when it
    // could not be kept (a keyring that refuses is no reason to write it to disk).
    bool Keep(const QString &plain);
    // Forgets what a running keyring keeps (a copy in Config.ini is the caller's to remove,
    // with the other login keys).
    void ForgetInKeyring();

private:
    QString ConfigPath() const;
    bool ReadFileCopy(QString *plain) const;
    void RemoveFileCopy() const;

    QString m_strUserDir;
    bool m_bKeyring = false;
};
