// User passwords stored as salted PBKDF2 hashes, the old cipher form still accepted, and the
// remembered login password enciphered under the installation's own random key.
#include "TempProgramTree.h"

#include "app/PasswordCipher.h"
#include "app/RememberedLogin.h"
#include "app/UserPassword.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

// Tests two ways of keeping a password: a one-way hash that can only be checked against a typed
// password, and a reversible cipher text for the login box. The check tells three results apart:
// right, right but stored in the old form, and wrong. The table rows are variations of one fresh
// hash and of old-form values from OldForm(). The remembered-password slot is a single sequence in
// which each step relies on the key file as the steps before left it.
class TestUserPassword : public QObject
{
    Q_OBJECT

    static QByteArray OldForm(const char *plain)
    {
        // Zeroed, so the text ends at a NUL when copied out; a failed encryption gives an empty
        // array.
        char out[256] = {};
        return EncryptPassword(plain, out) ? QByteArray(out) : QByteArray();
    }

private slots:
    void hashIsSaltedAndChecks()
    {
        const QByteArray a = HashUserPassword(QStringLiteral("Secret 1"));
        const QByteArray b = HashUserPassword(QStringLiteral("Secret 1"));
        // Algorithm and round count stand in the stored text itself; the altered rows of
        // storedValues_data() spell out the same prefix and must change with it.
        QVERIFY(a.startsWith("$pbkdf2-sha256$100000$"));
        QVERIFY(a.size() < 256);
        QVERIFY(a != b); // a fresh salt each time
        QVERIFY(!a.contains("Secret"));
        QVERIFY(IsUserPasswordHash(a.constData()));
        QCOMPARE(CheckUserPassword(a.constData(), QStringLiteral("Secret 1")), UserPasswordRight);
        QCOMPARE(CheckUserPassword(b.constData(), QStringLiteral("Secret 1")), UserPasswordRight);
        QCOMPARE(CheckUserPassword(a.constData(), QStringLiteral("secret 1")), UserPasswordWrong);
        QCOMPARE(CheckUserPassword(a.constData(), QString()), UserPasswordWrong);
        // An empty password has a real hash of its own; an empty result means refusal, as for the
        // overlong password below.
        const QByteArray empty = HashUserPassword(QString());
        QCOMPARE(CheckUserPassword(empty.constData(), QString()), UserPasswordRight);
        // The longest password every box takes, and one more.
        const QString longest(kMaxUserPasswordLength, QLatin1Char('x'));
        QCOMPARE(CheckUserPassword(HashUserPassword(longest).constData(), longest),
                 UserPasswordRight);
        QVERIFY(HashUserPassword(longest + QLatin1Char('x')).isEmpty());
    }

    void storedValues_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        const QByteArray hash = HashUserPassword(QStringLiteral("pw"));
        // The text starts with '$', so field 0 is empty: 1 is the algorithm, 2 the count, 3 the
        // salt and 4 the key.
        const QByteArray salt = hash.split('$').at(3);
        const QByteArray key = hash.split('$').at(4);
        QTest::newRow("old form, right") << OldForm("abc") << "abc" << int(UserPasswordRightOld);
        QTest::newRow("old form, wrong") << OldForm("abc") << "abd" << int(UserPasswordWrong);
        QTest::newRow("old form, empty password") << OldForm("") << "" << int(UserPasswordRightOld);
        QTest::newRow("old form in lower case")
            << OldForm("abc").toLower() << "abc" << int(UserPasswordWrong);
        // Two hex digits make a byte, so 15 digits end in half a byte.
        QTest::newRow("old form, 15 digits")
            << OldForm("abc").left(15) << "abc" << int(UserPasswordWrong);
        QTest::newRow("600 digits") << QByteArray(600, 'A') << "" << int(UserPasswordWrong);
        // The stored value is valid here; the typed length alone must lead to a refusal.
        QTest::newRow("typed longer than any box")
            << OldForm("abc") << QString(kMaxUserPasswordLength + 1, 'a') << int(UserPasswordWrong);
        QTest::newRow("weak count")
            << "$pbkdf2-sha256$1$" + salt + "$" + key << "pw" << int(UserPasswordWrong);
        // The count is read from stored data: running this one would take 20000 times the usual
        // 100000 rounds.
        QTest::newRow("huge count")
            << "$pbkdf2-sha256$2000000000$" + salt + "$" + key << "pw" << int(UserPasswordWrong);
        // The start of the right key must not pass for the whole key.
        QTest::newRow("short key") << "$pbkdf2-sha256$100000$" + salt + "$" + key.left(10) << "pw"
                                   << int(UserPasswordWrong);
        // The same digits in the other case: the hash form takes lower case only, the old form
        // upper case only.
        QTest::newRow("upper-case digits")
            << "$pbkdf2-sha256$100000$" + salt.toUpper() + "$" + key.toUpper() << "pw"
            << int(UserPasswordWrong);
        // Nothing stored must not let an empty password in, unlike the old form of an empty
        // password above.
        QTest::newRow("empty") << QByteArray() << "" << int(UserPasswordWrong);
    }

    void storedValues()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, typed);
        QFETCH(int, expected);
        QCOMPARE(int(CheckUserPassword(stored.constData(), typed)), expected);
    }

    // The remembered password lives under a key of this installation only.
    void rememberedPassword()
    {
        // The key file lies in this tree's user folder, so the tree has to outlive every call
        // below.
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        QString plain;
        QVERIFY(!DecipherRememberedPassword("00", &plain)); // no key yet, and none is made
        QVERIFY(!QFileInfo::exists(RememberedLoginKeyPath()));

        // The first enciphering makes the key file that the checks below look at.
        const QByteArray a = EncipherRememberedPassword(QStringLiteral("geheim"));
        const QByteArray b = EncipherRememberedPassword(QStringLiteral("geheim"));
        QVERIFY(!a.isEmpty());
        QVERIFY(a != b);
        QCOMPARE(a, a.toUpper());
        QCOMPARE(QFileInfo(RememberedLoginKeyPath()).absolutePath(), tree.userDir());
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(RememberedLoginKeyPath()).constData(), &st), 0);
        // The mask leaves the permission bits without the file type: owner may read and write,
        // nobody else anything.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(st.st_size, off_t(32));

        QVERIFY(DecipherRememberedPassword(a, &plain));
        QCOMPARE(plain, QStringLiteral("geheim"));
        // This letter takes two bytes in UTF-8, so the limit must hold for characters, not bytes.
        const QString longest(kMaxUserPasswordLength, QChar(0x00e9));
        QVERIFY(DecipherRememberedPassword(EncipherRememberedPassword(longest), &plain));
        QCOMPARE(plain, longest);
        QVERIFY(EncipherRememberedPassword(longest + QLatin1Char('x')).isEmpty());

        // Damaged, too long, or not hex: refused, *plain untouched.
        plain = QStringLiteral("untouched");
        QByteArray damaged = a;
        // Swapped for another valid digit, so the text keeps its form and only its content is
        // wrong.
        damaged[20] = damaged[20] == 'A' ? 'B' : 'A';
        QVERIFY(!DecipherRememberedPassword(damaged, &plain));
        QVERIFY(!DecipherRememberedPassword(QByteArray(100000, 'A'), &plain));
        QVERIFY(!DecipherRememberedPassword(a.toLower(), &plain));
        // The old cipher form counts for stored user passwords only, not here.
        QVERIFY(!DecipherRememberedPassword(OldForm("geheim"), &plain));
        QCOMPARE(plain, QStringLiteral("untouched"));

        // The same files on another machine: another key, nothing to read.
        QFile key(RememberedLoginKeyPath());
        QVERIFY(key.remove());
        QVERIFY(!DecipherRememberedPassword(a, &plain));
        // Called only to make the key; the refusal that follows then comes from a different key,
        // not a missing one.
        EncipherRememberedPassword(QStringLiteral("x")); // a new key is made
        QVERIFY(!DecipherRememberedPassword(a, &plain));
        QCOMPARE(plain, QStringLiteral("untouched"));
    }
};

QTEST_GUILESS_MAIN(TestUserPassword)
#include "tst_userpassword.moc"
