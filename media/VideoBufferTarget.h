#pragma once
// What the software renderer (media/QImageRender) draws into: a widget that paints the renderer's
// 24-bit buffer. The renderer calls it on the widget's thread (GUI thread only).
class CVideoBufferTarget
{
public:
    // width * height pixels of B, G, R bytes, rows top first; address 0 = no picture. The
    // renderer writes, resizes and frees the buffer on this thread only and announces every
    // change here first, so painting straight from it needs no copy or lock.
    virtual void SetVideoBuffer(unsigned long address, int width, int height) = 0;

protected:
    ~CVideoBufferTarget() = default;
};
