#pragma once
// A temporary program tree for tests.
//
//   TempProgramTree tree;                         // copy of build/dist ($CORVANE_DIST_DIR)
//   TempProgramTree tree(TempProgramTree::Empty); // just bin/, User/, Language/, Resources/
//   QVERIFY(tree.isValid());
//   tree.writeFile("User/Config.ini", "[Basic]\nLanguage=English\n");
//
// While it lives, CORVANE_PROGRAM_DIR points at its bin/ folder and the current directory is
// that bin/ folder (as after the program's start-up), so "../User" and friends resolve inside
// the tree. The destructor restores the previous variable and current directory and removes
// the tree. One tree at a time per process.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TempProgramTree
{
public:
    enum Layout {
        CopyDist, // copy $CORVANE_DIST_DIR (falls back to Empty when it is not set or missing)
        Empty     // the four folders only
    };

    explicit TempProgramTree(Layout layout = CopyDist);
    ~TempProgramTree();
    TempProgramTree(const TempProgramTree &) = delete;
    TempProgramTree &operator=(const TempProgramTree &) = delete;

    bool isValid() const { return m_valid; }

    QString root() const { return m_dir.path(); }
    QString binDir() const { return path(QStringLiteral("bin")); }
    QString userDir() const { return path(QStringLiteral("User")); }
    QString languageDir() const { return path(QStringLiteral("Language")); }
    QString resourcesDir() const { return path(QStringLiteral("Resources")); }

    // Absolute path of a path relative to the tree's root.
    QString path(const QString &relative) const;
    // Writes a file (relative to the root), creating its folders; false on failure.
    bool writeFile(const QString &relative, const QByteArray &content) const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    bool m_hadEnv = false;
    QByteArray m_oldEnv;
    QString m_oldCwd;
};
