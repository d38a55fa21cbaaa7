// Text splitting and the two primitives of the tunnel protocol: TEA scrambling (64-bit blocks,
// 128-bit key, 32 cycles, words little-endian) and the MD5 digest. Any thread.
#pragma once

#include <cstdint>

// Splits text in place at sep (each separator becomes a terminator) into at most maxFields fields
// (the last one keeps the rest); returns the number of fields, 0 for an empty or null text.
int Str_Split(char *text, char **fields, int maxFields, char sep);
// Whether a list of fields separated by sep holds text as one whole field.
bool Str_ListContains(const char *list, const char *text, char sep);

void Tea_EncryptBlock(unsigned char block[8], const unsigned char key[16]);
void Tea_DecryptBlock(unsigned char block[8], const unsigned char key[16]);
// Zeroes the padding up to the next multiple of 8 and encrypts that many bytes (data must hold
// them); returns the padded length, or n unchanged for n <= 0.
int Tea_Encrypt(unsigned char *data, int n, const unsigned char key[16]);
// Decrypts ceil(n / 8) blocks; nothing for n <= 0.
void Tea_Decrypt(unsigned char *data, int n, const unsigned char key[16]);
// Only the floor(n / 8) whole blocks; a shorter tail stays plain.
void Tea_EncryptWhole(unsigned char *data, int n, const unsigned char key[16]);
void Tea_DecryptWhole(unsigned char *data, int n, const unsigned char key[16]);
// Padded length of an n-byte field.
int Tea_PaddedLength(int n);

// The MD5 digest of the data as 32 lower-case hex digits and a terminator (out holds 33 bytes).
void Md5_Hex(const void *data, int length, char out[33]);
