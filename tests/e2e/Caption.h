// The caption the simulated device draws into its test picture, read back cell by cell from a
// picture or a window, and the caption it should show, drawn by the device's own drawing code.
#pragma once

#include "MediaSource.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace e2e {

// The simulated device writes "D<device> C<channel>" (numbers from 1) at the top left of its
// test picture, in a 3x5 block font whose cells are 6 pixels on pictures 600 or more wide, 3 on
// pictures 300 or more wide, else 2, light on a dark box one cell wider than the text on every
// side and starting one cell from the corner. Reads the box cell by cell (the value at each
// cell's centre): '#' light, '.' dark, one line per row of cells.
inline QString CaptionCells(const std::function<int(int x, int y)> &luma, int width, int height,
                            int device, int channel)
{
    char text[32];
    std::snprintf(text, sizeof text, "D%d C%d", device + 1, channel + 1);
    const int cell = width >= 600 ? 6 : width >= 300 ? 3 : 2;
    const int columns = int(std::strlen(text)) * 4 + 1;
    QString cells;
    for (int row = 1; row < 8; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const int x = column * cell + cell / 2, y = row * cell + cell / 2;
            cells += (x < width && y < height && luma(x, y) >= 128) ? QLatin1Char('#')
                                                                    : QLatin1Char('.');
        }
        cells += QLatin1Char('\n');
    }
    return cells;
}

inline QString CaptionCells(const std::vector<uint8_t> &luma, QSize size, int device, int channel)
{
    if (luma.size() < size_t(size.width()) * size_t(size.height()) || size.isEmpty())
        return QStringLiteral("(no picture)");
    return CaptionCells(
        [&](int x, int y) { return int(luma[size_t(y) * size_t(size.width()) + size_t(x)]); },
        size.width(), size.height(), device, channel);
}

// The caption cells the device draws for this picture size, device and channel.
inline QString ExpectedCaption(QSize size, int device, int channel)
{
    std::vector<uint8_t> luma(size_t(size.width()) * size_t(size.height()));
    devsim::DrawTestPicture(luma.data(), size.width(), size.width(), size.height(), device, channel,
                            0, 0);
    return CaptionCells(luma, size, device, channel);
}

// The caption cells of a window's grab (its pixels map one to one onto the picture's).
inline QString CaptionCells(const QImage &shot, int device, int channel)
{
    return CaptionCells([&](int x, int y) { return qGray(shot.pixel(x, y)); }, shot.width(),
                        shot.height(), device, channel);
}

} // namespace e2e
