#pragma once
// The Blowfish block cipher (64-bit blocks, 16 rounds, keys of 1 to 56 bytes). The password
// cipher uses it in ECB mode; CBC and CFB are here for completeness of the class.
//
// Threads: an object is used by one thread at a time; separate objects are independent.
#include <QtGlobal>

class CBlowfish
{
public:
    enum Mode { ECB = 0, CBC = 1, CFB = 2 };

    // Key schedule. A key longer than 56 bytes is cut to 56; an empty key leaves the initial
    // tables unkeyed. chain (two words) is the initial chain block of CBC/CFB; null means zero.
    CBlowfish(const unsigned char *key, int keyLength, const quint32 *chain = nullptr);

    // Enciphers/deciphers length bytes from in to out (they may be the same buffer). A length
    // that is 0 or not a multiple of 8 does nothing and returns false.
    bool Encrypt(const unsigned char *in, unsigned char *out, int length, int mode = ECB);
    bool Decrypt(const unsigned char *in, unsigned char *out, int length, int mode = ECB);

    // Restarts CBC/CFB from the initial chain block.
    void ResetChain();

    // One block as two big-endian halves.
    void EncryptBlock(quint32 &left, quint32 &right) const;
    void DecryptBlock(quint32 &left, quint32 &right) const;

    // The fractional hexadecimal digits of pi (BlowfishPi.cpp, generated).
    static const quint32 kInitP[18];
    static const quint32 kInitS[4][256];

private:
    quint32 F(quint32 x) const;

    quint32 m_initChain[2];
    quint32 m_chain[2];
    quint32 m_p[18];
    quint32 m_s[4][256];
};
