#pragma once
// Pixel converters of the renderers. Source pictures are planar YUV 4:2:0: a luma plane and two
// chroma planes of (width / 2) x (height / 2) samples. For odd sizes the last column or row
// re-uses the last chroma sample; nothing outside the planes or the destination is touched.
#include <QtGlobal>

// Builds the lookup tables of ConvertI420ToBGR24 (idempotent, thread-safe).
void InitBGR24Tables();

// BT.601 limited range to 24-bit B, G, R. A negative height writes bottom-up. Luma and chroma
// rows inside the picture are smoothed vertically; edge row pairs and row tails use 13-bit
// tables, the rest 16 pixels at a time in 16-bit arithmetic.
void ConvertI420ToBGR24(uchar *dst, int dstStride, const uchar *y, const uchar *cb, const uchar *cr,
                        int yStride, int cStride, int width, int height);

// One chroma sample per 2 x 2 block, no smoothing.
void ConvertI420ToBGR24Plain(uchar *dst, int dstStride, const uchar *y, const uchar *cb,
                             const uchar *cr, int yStride, int cStride, int width, int height);

// Scaled to dstWidth x dstHeight while converting, nearest pixel (the columns and rows
// ScaleBGR24ToRGB32 picks), no smoothing: a picture shown much smaller than it is costs the
// pixels shown, not the pixels decoded. The two pixels of an output pair share the chroma sample
// under the first of them. A negative dstHeight writes bottom-up.
void ConvertI420ToBGR24Scaled(uchar *dst, int dstStride, const uchar *y, const uchar *cb,
                              const uchar *cr, int yStride, int cStride, int width, int height,
                              int dstWidth, int dstHeight);

// Packers into a surface of the given pitch (bytes per row). Source strides: width for Y,
// width / 2 for U and V.
// UYVY / YUY2: two bytes per pixel; for an odd width the last pixel gets its chroma and luma
// byte only, so a row never exceeds width * 2 bytes.
void ConvertI420ToUYVY(const uchar *y, const uchar *u, const uchar *v, uchar *dst, int pitch,
                       int width, int height);
void ConvertI420ToYUY2(const uchar *y, const uchar *u, const uchar *v, uchar *dst, int pitch,
                       int width, int height);
// YV12: Y rows, then the V rows, then the U rows; chroma rows at half the pitch. The surface
// holds pitch * height + 2 * (pitch / 2) * (height / 2) bytes.
void ConvertI420ToYV12(const uchar *y, const uchar *u, const uchar *v, uchar *dst, int pitch,
                       int width, int height);

// A 24-bit B, G, R picture (rows top first, width * 3 bytes each) scaled to dstWidth x dstHeight
// 32-bit pixels (0xffRRGGBB) in one pass, nearest pixel; dstStride in bytes.
void ScaleBGR24ToRGB32(const uchar *src, int width, int height, uchar *dst, int dstStride,
                       int dstWidth, int dstHeight);
