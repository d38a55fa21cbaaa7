// Blowfish against published test vectors, and the stored password form on top of it.
#include "app/Blowfish.h"
#include "app/PasswordCipher.h"
#include "TempProgramTree.h"

#include <QtTest>
#include <cstdlib>
#include <cstring>

namespace {
// Checks the Blowfish cipher against known results, then the password form, hex codec and key
// setting that build on it. One helper runs the bare cipher and the other makes a stored form; the
// layout test compares the two, which ties the stored digits to the cipher. The cipher key is
// state shared by the whole process, so it is set to the default before each row, and the setting
// test can change it without upsetting other tests. Several refusal tests fill the output with a
// marker byte first and look for it afterwards.
QByteArray ecb(const QByteArray &key, const QByteArray &data, bool encrypt)
{
    CBlowfish bf(reinterpret_cast<const unsigned char *>(key.constData()), int(key.size()));
    QByteArray out(data.size(), '\0');
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (!(encrypt ? bf.Encrypt(in, o, int(data.size())) : bf.Decrypt(in, o, int(data.size()))))
        return QByteArray();
    return out;
}

// A failure comes back as text with characters that are not hex digits, so it cannot pass for a
// stored form in a later compare.
QByteArray storedForm(const QByteArray &plain)
{
    // The longest form made here has 192 digits, 193 bytes with its terminator.
    char out[256] = {};
    if (!EncryptPassword(plain.constData(), out))
        return QByteArray("<failed>");
    return QByteArray(out);
}
}

class TestPasswordCipher : public QObject
{
    Q_OBJECT

private slots:
    void init() { SetPasswordCipherKey(DefaultPasswordCipherKey()); }

    void ecbVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("zero") << QByteArray("0000000000000000") << QByteArray("0000000000000000")
                              << QByteArray("4EF997456198DD78");
        QTest::newRow("ones") << QByteArray("FFFFFFFFFFFFFFFF") << QByteArray("FFFFFFFFFFFFFFFF")
                              << QByteArray("51866FD5B85ECB8A");
        QTest::newRow("3000") << QByteArray("3000000000000000") << QByteArray("1000000000000001")
                              << QByteArray("7D856F9A613063F2");
        QTest::newRow("1111") << QByteArray("1111111111111111") << QByteArray("1111111111111111")
                              << QByteArray("2466DD878B963C9D");
        QTest::newRow("0123") << QByteArray("0123456789ABCDEF") << QByteArray("1111111111111111")
                              << QByteArray("61F9C3802281B096");
        QTest::newRow("FEDC") << QByteArray("FEDCBA9876543210") << QByteArray("0123456789ABCDEF")
                              << QByteArray("0ACEAB0FC6A0A28D");
        // The last two rows leave the eight-byte key length of the rows above, to cover keys
        // shorter and longer than a block.
        QTest::newRow("1-byte key")
            << QByteArray("F0") << QByteArray("FEDCBA9876543210") << QByteArray("F9AD597C49DB005E");
        QTest::newRow("24-byte key")
            << QByteArray("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677")
            << QByteArray("FEDCBA9876543210") << QByteArray("05044B62FA52D080");
    }

    void ecbVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        const QByteArray k = QByteArray::fromHex(key), p = QByteArray::fromHex(plain),
                         c = QByteArray::fromHex(cipher);
        // Both directions are checked against the row itself, not against each other, so an error
        // that cancels out in a round trip still shows.
        QCOMPARE(ecb(k, p, true).toHex().toUpper(), cipher);
        QCOMPARE(ecb(k, c, false).toHex().toUpper(), plain);
    }

    void chainedModes()
    {
        const QByteArray key = QByteArray::fromHex("0123456789ABCDEFF0E1D2C3B4A59687");
        const quint32 iv[2] = {0xFEDCBA98u, 0x76543210u};
        QByteArray data("7654321 Now is the time for ");
        // The text has 28 characters; four zero bytes bring it to four whole blocks of eight.
        data.append(4, '\0'); // 32 bytes
        const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
        const auto *in = reinterpret_cast<const unsigned char *>(data.constData());

        unsigned char out[32], back[32];
        CBlowfish cbc(k, int(key.size()), iv);
        QVERIFY(cbc.Encrypt(in, out, 32, CBlowfish::CBC));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 32).toHex().toUpper(),
                 QByteArray("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC"));
        // Encrypting moves the chain on from its start value. Without going back to that value,
        // the first block would be decrypted against the wrong chain and come out changed.
        cbc.ResetChain();
        QVERIFY(cbc.Decrypt(out, back, 32, CBlowfish::CBC));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(back), 32), data);

        CBlowfish cfb(k, int(key.size()), iv);
        // 24 bytes are three whole blocks, so the zero padding at the end of the data is not
        // reached.
        QVERIFY(cfb.Encrypt(in, out, 24, CBlowfish::CFB));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 24).toHex().toUpper(),
                 QByteArray("E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200"));
        cfb.ResetChain();
        QVERIFY(cfb.Decrypt(out, back, 24, CBlowfish::CFB));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(back), 24), data.left(24));
    }

    void partialBlocksRefused()
    {
        const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        CBlowfish bf(key, 8);
        unsigned char in[16] = {}, out[16];
        // A marker in the output shows whether a refused call wrote to it. The lengths 0, 12 and 7
        // are refused because none is a positive multiple of the eight-byte block.
        std::memset(out, 0xAA, sizeof out);
        QVERIFY(!bf.Encrypt(in, out, 0));
        QVERIFY(!bf.Encrypt(in, out, 12));
        QVERIFY(!bf.Decrypt(in, out, 7));
        QCOMPARE(out[0], 0xAA);
    }

    void longKeyCutTo56Bytes()
    {
        // Blowfish takes at most 56 key bytes. The two keys agree in those and the longer one has
        // four more, all non-zero, so equal cipher text shows that the extra bytes are ignored.
        QByteArray key56(56, '\0'), key60(60, '\0');
        for (int i = 0; i < 60; ++i) {
            key60[i] = char(i * 7 + 1);
            if (i < 56)
                key56[i] = key60[i];
        }
        const QByteArray block = QByteArray::fromHex("0123456789ABCDEF");
        QCOMPARE(ecb(key60, block, true), ecb(key56, block, true));
    }

    void storedFormLayout_data()
    {
        QTest::addColumn<QByteArray>("plain");
        // The password gets at least one zero byte and is filled up to a multiple of eight, and
        // each byte gives two digits. So 7 characters make 8 bytes and 16 digits, while 8
        // characters need a second block and make 32 digits.
        QTest::addColumn<int>("digits");
        QTest::newRow("empty") << QByteArray("") << 16;
        QTest::newRow("7 chars") << QByteArray("abcdefg") << 16;
        QTest::newRow("8 chars") << QByteArray("abcdefgh") << 32;
        QTest::newRow("15 chars") << QByteArray("abcdefghijklmno") << 32;
        // Length counts in bytes: these six characters take 11 bytes, which fill up to 16 and give
        // 32 digits.
        QTest::newRow("non-ascii") << QByteArray("p\xc3\xa4ss\xe5\xaf\x86\xe7\xa0\x81") << 32;
        QTest::newRow("95 chars") << QByteArray(95, 'z') << 192;
    }

    void storedFormLayout()
    {
        QFETCH(QByteArray, plain);
        QFETCH(int, digits);
        const QByteArray stored = storedForm(plain);
        QCOMPARE(stored.size(), digits);
        for (char c : stored)
            QVERIFY2((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), stored.constData());

        // The stored form is the ECB cipher text of the zero-padded password under the key.
        QByteArray padded = plain;
        // Half the digit count is the padded length: for 8 characters, 32 / 2 - 8 adds 8 zero
        // bytes.
        padded.append(digits / 2 - plain.size(), '\0');
        QCOMPARE(stored, ecb(DefaultPasswordCipherKey(), padded, true).toHex().toUpper());

        char back[256];
        // With no zero byte in the buffer beforehand, the compare below only holds if
        // DecryptPassword ends the text itself.
        std::memset(back, 'X', sizeof back);
        QVERIFY(DecryptPassword(stored.constData(), back, sizeof back));
        QCOMPARE(QByteArray(back), plain);
    }

    void tooLongPasswordRefused()
    {
        char out[512] = {};
        // 95 characters and a terminator fill the 96 bytes allowed; 96 characters would need a
        // 97th.
        QVERIFY(!EncryptPassword(QByteArray(96, 'z').constData(), out, sizeof out));
        QCOMPARE(out[0], '\0');
        // The output must hold the digits and the terminator.
        char small[16];
        std::memset(small, 'Q', sizeof small);
        // "abc" takes one block, 16 digits, and the terminator makes 17 bytes. 16 is therefore one
        // too few, and the 17 tried next just fit.
        QVERIFY(!EncryptPassword("abc", small, sizeof small));
        QCOMPARE(small[0], 'Q');
        char exact[17];
        QVERIFY(EncryptPassword("abc", exact, sizeof exact));
        QCOMPARE(std::strlen(exact), size_t(16));
    }

    void cipherTextWithZeroByte()
    {
        // Find a password whose cipher text holds a zero byte; it must still come back whole.
        QByteArray found, stored;
        for (int i = 0; i < 100000 && found.isEmpty(); ++i) {
            const QByteArray candidate = "pw" + QByteArray::number(i);
            const QByteArray s = storedForm(candidate);
            // Steps by two digits to stay on byte borders; the zeros in "A00B" belong to two
            // different bytes and do not count.
            for (int b = 0; b < s.size(); b += 2) {
                if (s.mid(b, 2) == "00") {
                    found = candidate;
                    stored = s;
                    break;
                }
            }
        }
        // Without a hit the checks below would run on empty values and prove nothing about zero
        // bytes.
        QVERIFY(!found.isEmpty());
        char back[256] = {};
        QVERIFY(DecryptPassword(stored.constData(), back, sizeof back));
        QCOMPARE(QByteArray(back), found);
    }

    void malformedStoredFormsRefused_data()
    {
        // Six letters and the zero fill make one block, so the good form has 16 digits, and the
        // rows below each spoil it in one way.
        const QByteArray good = storedForm("secret");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("lower case") << good.toLower();
        QTest::newRow("15 digits") << good.left(15);
        QTest::newRow("odd digits") << good + "A";
        // Eight digits are valid hex and an even count, but only four bytes, so the block size
        // alone rules them out.
        QTest::newRow("half a block") << good.left(8);
        QTest::newRow("non-hex character") << QByteArray(good).replace(3, 1, "G");
        QTest::newRow("space inside") << QByteArray(good).replace(5, 1, " ");
        QTest::newRow("empty") << QByteArray();
        // 208 digits are 104 bytes, or 13 whole blocks of valid hex, so only the upper limit on
        // length can refuse them.
        QTest::newRow("more than 96 bytes") << QByteArray(208, 'A');
    }

    void malformedStoredFormsRefused()
    {
        QFETCH(QByteArray, stored);
        char out[256];
        std::memset(out, 'U', sizeof out);
        QVERIFY(!DecryptPassword(stored.constData(), out, sizeof out));
        // Both ends of the buffer are looked at, so neither a partial result nor a clearing of the
        // whole buffer goes unnoticed.
        QCOMPARE(out[0], 'U');
        QCOMPARE(out[255], 'U');
    }

    void decryptReadsNoFurtherThanItMay()
    {
        // 193 digits and no terminator: refused after looking at those 193 bytes only
        // (an address-sanitizer build catches any read beyond).
        char *unterminated = static_cast<char *>(std::malloc(193));
        std::memset(unterminated, 'A', 193);
        char out[256];
        QVERIFY(!DecryptPassword(unterminated, out, sizeof out));
        std::free(unterminated);

        // An exact heap copy of a valid form.
        const QByteArray stored = storedForm("exact");
        // The block ends right at the terminator, so reading even one byte past it leaves the
        // allocation.
        char *copy = static_cast<char *>(std::malloc(size_t(stored.size()) + 1));
        std::memcpy(copy, stored.constData(), size_t(stored.size()) + 1);
        char back[8];
        QVERIFY(DecryptPassword(copy, back, sizeof back));
        QCOMPARE(QByteArray(back), QByteArray("exact"));
        // Too small for the password and its terminator.
        char tiny[5];
        std::memset(tiny, 'T', sizeof tiny);
        QVERIFY(!DecryptPassword(copy, tiny, sizeof tiny));
        QCOMPARE(tiny[0], 'T');
        std::free(copy);
    }

    void hexCodec()
    {
        const unsigned char bytes[3] = {0x00, 0xAB, 0x7F};
        // Zero-filled and one longer than the six digits, so the text ends properly whether or not
        // HexEncode writes a terminator.
        char text[7] = {};
        QVERIFY(HexEncode(bytes, text, 3));
        QCOMPARE(QByteArray(text), QByteArray("00AB7F"));
        unsigned char back[3] = {};
        QVERIFY(HexDecode(text, 6, back));
        QCOMPARE(std::memcmp(back, bytes, 3), 0);
        // The decoder takes upper-case digits only and needs two for each byte.
        QVERIFY(!HexDecode("00ab7f", 6, back));
        QVERIFY(!HexDecode("00A", 3, back));
    }

    void keyComesFromSetting()
    {
        // Pins the default key: stored forms made under it can only be opened with the same bytes,
        // so changing it would lock out existing passwords.
        QCOMPARE(DefaultPasswordCipherKey().toHex(), QByteArray("d4195eb34c8da524"));
        const QByteArray withDefault = storedForm("secret");

        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.writeFile("User/Config.ini", "[Security]\nPasswordKey=0123456789ABCDEF\n"));
        SetPasswordCipherKey(QByteArray()); // read the setting again
        QCOMPARE(PasswordCipherKey().toHex().toUpper(), QByteArray("0123456789ABCDEF"));
        const QByteArray withSetting = storedForm("secret");
        // Equal forms would mean that the key from the file had not reached EncryptPassword.
        QVERIFY(withSetting != withDefault);
        char back[64] = {};
        QVERIFY(DecryptPassword(withSetting.constData(), back, sizeof back));
        QCOMPARE(QByteArray(back), QByteArray("secret"));

        // A malformed setting falls back to the default key.
        QVERIFY(tree.writeFile("User/Config.ini", "[Security]\nPasswordKey=not-hex\n"));
        SetPasswordCipherKey(QByteArray());
        QCOMPARE(PasswordCipherKey(), DefaultPasswordCipherKey());

        // No setting at all: the default key, so existing stored forms still open.
        QVERIFY(tree.writeFile("User/Config.ini", "[Basic]\nTitle=x\n"));
        SetPasswordCipherKey(QByteArray());
        QCOMPARE(storedForm("secret"), withDefault);
    }
};

QTEST_GUILESS_MAIN(TestPasswordCipher)
#include "tst_passwordcipher.moc"
