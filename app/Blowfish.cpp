/*
 * Enciphers and deciphers 8-byte blocks with tables that the constructor derives from the key. The
 * block routines only read those tables, while the buffer routines also advance a chain block in
 * CBC and CFB. Encrypt and Decrypt share that chain and it carries over between calls, so
 * ResetChain must come before a new message or a change of direction.
 */
#include "app/Blowfish.h"

#include <cstring>

namespace {
inline quint32 loadBE(const unsigned char *p)
{
    // Each byte is widened before its shift; left as a signed int, a top byte of 0x80 or more
    // would not fit after the shift by 24.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

inline void storeBE(quint32 v, unsigned char *p)
{
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}
}

CBlowfish::CBlowfish(const unsigned char *key, int keyLength, const quint32 *chain)
{
    m_initChain[0] = chain ? chain[0] : 0;
    m_initChain[1] = chain ? chain[1] : 0;
    ResetChain();
    std::memcpy(m_p, kInitP, sizeof m_p);
    std::memcpy(m_s, kInitS, sizeof m_s);

    if (keyLength > 56)
        keyLength = 56;
    if (key && keyLength > 0) {
        // The key bytes repeat until all 18 words are mixed in: a key of bytes A, B, C gives ABCA,
        // BCAB, CABC and so on.
        int k = 0;
        for (quint32 &p : m_p) {
            quint32 word = 0;
            for (int b = 0; b < 4; ++b) {
                word = (word << 8) | key[k];
                k = (k + 1) % keyLength;
            }
            p ^= word;
        }
    }

    // Each result is both the next table pair and the next input, so the steps run on tables
    // already partly replaced. Another order would give different tables for the same key.
    quint32 l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        m_p[i] = l;
        m_p[i + 1] = r;
    }
    for (auto &box : m_s) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

void CBlowfish::ResetChain()
{
    m_chain[0] = m_initChain[0];
    m_chain[1] = m_initChain[1];
}

quint32 CBlowfish::F(quint32 x) const
{
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) +
           m_s[3][x & 0xFF];
}

void CBlowfish::EncryptBlock(quint32 &left, quint32 &right) const
{
    quint32 l = left, r = right;
    // Two rounds per pass with l and r trading roles, which spares a swap each round. The crossed
    // assignment at the end lets DecryptBlock run the same steps with the m_p words in reverse.
    for (int i = 0; i < 16; i += 2) {
        l ^= m_p[i];
        r ^= F(l);
        r ^= m_p[i + 1];
        l ^= F(r);
    }
    l ^= m_p[16];
    r ^= m_p[17];
    left = r;
    right = l;
}

void CBlowfish::DecryptBlock(quint32 &left, quint32 &right) const
{
    quint32 l = left, r = right;
    for (int i = 17; i > 1; i -= 2) {
        l ^= m_p[i];
        r ^= F(l);
        r ^= m_p[i - 1];
        l ^= F(r);
    }
    l ^= m_p[1];
    r ^= m_p[0];
    left = r;
    right = l;
}

bool CBlowfish::Encrypt(const unsigned char *in, unsigned char *out, int length, int mode)
{
    if (!in || !out || length <= 0 || length % 8 != 0)
        return false;
    for (int off = 0; off < length; off += 8) {
        quint32 l = loadBE(in + off), r = loadBE(in + off + 4);
        switch (mode) {
        case CBC:
            l ^= m_chain[0];
            r ^= m_chain[1];
            EncryptBlock(l, r);
            m_chain[0] = l;
            m_chain[1] = r;
            break;
        case CFB: {
            quint32 cl = m_chain[0], cr = m_chain[1];
            EncryptBlock(cl, cr);
            l ^= cl;
            r ^= cr;
            m_chain[0] = l;
            m_chain[1] = r;
            break;
        }
        default:
            EncryptBlock(l, r);
            break;
        }
        storeBE(l, out + off);
        storeBE(r, out + off + 4);
    }
    return true;
}

bool CBlowfish::Decrypt(const unsigned char *in, unsigned char *out, int length, int mode)
{
    if (!in || !out || length <= 0 || length % 8 != 0)
        return false;
    for (int off = 0; off < length; off += 8) {
        // The ciphertext is kept because it becomes the next chain block, and the store to out may
        // overwrite it in a shared buffer.
        const quint32 cl = loadBE(in + off), cr = loadBE(in + off + 4);
        quint32 l = cl, r = cr;
        switch (mode) {
        case CBC:
            DecryptBlock(l, r);
            l ^= m_chain[0];
            r ^= m_chain[1];
            m_chain[0] = cl;
            m_chain[1] = cr;
            break;
        case CFB: {
            quint32 kl = m_chain[0], kr = m_chain[1];
            // CFB enciphers the chain in both directions: XOR with the same key stream undoes
            // itself.
            EncryptBlock(kl, kr);
            l ^= kl;
            r ^= kr;
            m_chain[0] = cl;
            m_chain[1] = cr;
            break;
        }
        default:
            DecryptBlock(l, r);
            break;
        }
        storeBE(l, out + off);
        storeBE(r, out + off + 4);
    }
    return true;
}
