/*
 * Shows I420 pictures in an OpenGL child widget laid over a target window. DrawFrame copies each
 * picture into a mutex-guarded slot and asks the display tick for a repaint; the tick emits a
 * signal that updates the view, whose paintGL takes the newest picture, uploads its planes as
 * textures and draws them. Init must run first on the object's own thread, since it probes OpenGL
 * and creates the view. The remaining code measures drawing cost, names the driver and tracks the
 * window's rectangle relative to its monitor.
 */
#include "media/GLRender.h"

#include "app/ThreadCheck.h"

#include "media/DisplayMonitor.h"
#include "media/RendererChoice.h"
#include "media/WindowColor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLFramebufferObject>
#include <QOpenGLTextureBlitter>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <vector>

// What the display thread hands to the view, and what the view needs to know about the window.
struct GLFrameSlot
{
    // Guards every field below. The view takes what it needs under the lock and draws after
    // releasing it, so a slow paint does not hold up DrawFrame.
    QMutex mutex;
    std::vector<uchar> pending; // newest I420 picture not drawn yet
    int pendingWidth = 0;
    int pendingHeight = 0;
    // Set when pending holds a picture that no paint has taken; paintGL clears it as it takes the
    // buffer.
    bool dirty = false;
    // Set while a tick request is outstanding. The tick serves a client once per request, so this
    // flag keeps it to one request at a time.
    bool repaintQueued = false;
    bool hasRange = false;
    // Two opposite corners in picture pixels, as x, y, x, y, in either order; used only while
    // hasRange is set.
    int range[4] = {};
    bool show = false;
    QPoint p1, p2;
    int width = 352; // picture size
    int height = 288;
    QRect wndRect; // window rectangle relative to its monitor
};

namespace {

// Positions arrive already in clip coordinates, so no matrix is needed.
const char *kYuvVertex = "attribute highp vec2 aPos;\n"
                         "attribute highp vec2 aTex;\n"
                         "varying highp vec2 vTex;\n"
                         "void main() { gl_Position = vec4(aPos, 0.0, 1.0); vTex = aTex; }\n";

// BT.601, limited range.
const char *kYuvFragment = "varying highp vec2 vTex;\n"
                           "uniform sampler2D texY;\n"
                           "uniform sampler2D texU;\n"
                           "uniform sampler2D texV;\n"
                           "void main() {\n"
                           "  highp float y = 1.1643836 * (texture2D(texY, vTex).r - 0.0627451);\n"
                           "  highp float u = texture2D(texU, vTex).r - 0.5019608;\n"
                           "  highp float v = texture2D(texV, vTex).r - 0.5019608;\n"
                           "  highp vec3 rgb = vec3(y + 1.5960268 * v, y - 0.3917623 * u - "
                           "0.8129676 * v, y + 2.0172321 * u);\n"
                           "  gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);\n"
                           "}\n";

const char *kLineVertex = "attribute highp vec2 aPos;\n"
                          "void main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";

const char *kLineFragment = "uniform lowp vec4 color;\n"
                            "void main() { gl_FragColor = color; }\n";

// Needs a current context. False means that a shader did not compile or a program did not link.
bool BuildPrograms(QOpenGLShaderProgram &yuv, QOpenGLShaderProgram &line)
{
    if (!yuv.addShaderFromSourceCode(QOpenGLShader::Vertex, kYuvVertex) ||
        !yuv.addShaderFromSourceCode(QOpenGLShader::Fragment, kYuvFragment))
        return false;
    // Locations take effect at link time, so they are bound before link(). The drawing code relies
    // on these fixed numbers, 0 for position and 1 for texture coordinates.
    yuv.bindAttributeLocation("aPos", 0);
    yuv.bindAttributeLocation("aTex", 1);
    if (!yuv.link())
        return false;
    if (!line.addShaderFromSourceCode(QOpenGLShader::Vertex, kLineVertex) ||
        !line.addShaderFromSourceCode(QOpenGLShader::Fragment, kLineFragment))
        return false;
    line.bindAttributeLocation("aPos", 0);
    return line.link();
}

// Returns 0 when OpenGL views can be used, -1 for a wrong thread or no context, -2 for no usable
// surface, -4 when the shaders do not build and -3 when a widget cannot be shown.
int ComputeProbe()
{
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return -1;
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create())
        return -1;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return -2;
    int result = 0;
    {
        // The inner scope destroys the programs while their context is still current.
        QOpenGLShaderProgram yuv, line;
        if (!BuildPrograms(yuv, line))
            result = -4;
    }
    context.doneCurrent();
    if (result != 0)
        return result;
    // A context alone is not enough: the platform must also be able to show an OpenGL widget
    // inside a window (some platforms make contexts but cannot compose such widgets).
    QOpenGLWidget widget;
    // With this attribute show() goes through the widget's OpenGL set-up without putting anything
    // on the display, so isValid() gives a real answer.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(16, 16);
    widget.show();
    const bool composes = widget.isValid();
    widget.hide();
    return composes ? 0 : -3;
}

void SetUpPlaneTextures(QOpenGLFunctions *f, GLuint tex[3])
{
    f->glGenTextures(3, tex);
    for (int i = 0; i < 3; ++i) {
        f->glBindTexture(GL_TEXTURE_2D, tex[i]);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping stops linear filtering at the picture's border from mixing in pixels of the
        // opposite edge.
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

// Loads one plane of one byte per pixel. The caller sets the unpack alignment to 1 beforehand.
// realloc must be true for the first upload and after a size change, because glTexSubImage2D only
// overwrites storage that already exists.
void UploadPlane(QOpenGLFunctions *f, GLuint tex, const uchar *data, int w, int h, bool realloc)
{
    f->glBindTexture(GL_TEXTURE_2D, tex);
    if (realloc)
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                        data);
    else
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
}

// The part (s0, t0)-(s1, t1) of the picture in the three plane textures fills the viewport.
void DrawYuvQuad(QOpenGLFunctions *f, QOpenGLShaderProgram &yuv, const GLuint tex[3], GLfloat s0,
                 GLfloat t0, GLfloat s1, GLfloat t1)
{
    // Corners in strip order: top left, top right, bottom left, bottom right. The first uploaded
    // row is the picture's top, so t0 goes with the upper edge. Both arrays are read from client
    // memory, so no array buffer may be bound during the draw.
    const GLfloat pos[] = {-1.f, 1.f, 1.f, 1.f, -1.f, -1.f, 1.f, -1.f};
    const GLfloat coords[] = {s0, t0, s1, t0, s0, t1, s1, t1};
    yuv.bind();
    for (int i = 0; i < 3; ++i) {
        f->glActiveTexture(GL_TEXTURE0 + i);
        f->glBindTexture(GL_TEXTURE_2D, tex[i]);
    }
    yuv.setUniformValue("texY", 0);
    yuv.setUniformValue("texU", 1);
    yuv.setUniformValue("texV", 2);
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, pos);
    f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coords);
    f->glEnableVertexAttribArray(0);
    f->glEnableVertexAttribArray(1);
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    f->glDisableVertexAttribArray(1);
    f->glDisableVertexAttribArray(0);
    f->glActiveTexture(GL_TEXTURE0);
    yuv.release();
}

} // namespace

// The widget that paints on the GUI thread. It keeps its own share of the slot, so the slot
// outlives whichever of the view and the renderer goes first.
class GLRenderView : public QOpenGLWidget, protected QOpenGLFunctions
{
public:
    GLRenderView(std::shared_ptr<GLFrameSlot> slot, QWidget *parent)
        : QOpenGLWidget(parent), m_slot(std::move(slot)), m_background(VideoWindowColor(parent))
    {
        // Mouse events pass through to the window underneath, which would otherwise stop receiving
        // them once the view covers it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    ~GLRenderView() override
    {
        // Deleting textures needs their context to be current; they exist only if initializeGL got
        // past building the programs.
        if (m_ok && context()) {
            makeCurrent();
            glDeleteTextures(3, m_tex);
            doneCurrent();
        }
    }

protected:
    void initializeGL() override
    {
        initializeOpenGLFunctions();
        m_ok = BuildPrograms(m_yuv, m_line);
        if (!m_ok)
            return;
        SetUpPlaneTextures(this, m_tex);
        // No picture has size -1, so the first upload allocates storage for the new textures.
        m_texWidth = m_texHeight = -1;
    }

    void paintGL() override
    {
        bool fresh = false;
        {
            QMutexLocker lock(&m_slot->mutex);
            if (m_slot->dirty) {
                // Swapping avoids copying a picture under the lock, and hands the old buffer back
                // so that DrawFrame can reuse its memory.
                m_frame.swap(m_slot->pending);
                m_width = m_slot->pendingWidth;
                m_height = m_slot->pendingHeight;
                m_slot->dirty = false;
                fresh = true;
            }
            // Taken even without a new picture, so that a changed zoom rectangle shows over the
            // picture already in the textures.
            m_hasRange = m_slot->hasRange;
            std::copy(m_slot->range, m_slot->range + 4, m_range);
            m_show = m_slot->show;
            m_p1 = m_slot->p1;
            m_p2 = m_slot->p2;
        }
        // The window's own colour until the first picture (and around none after it).
        glClearColor(GLfloat(m_background.redF()), GLfloat(m_background.greenF()),
                     GLfloat(m_background.blueF()), 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!m_ok || m_width <= 0 || m_height <= 0)
            return;
        // A repaint for another reason, such as a resize, draws again from the textures that are
        // already loaded.
        if (fresh)
            Upload();
        const qreal dpr = devicePixelRatioF();
        // Widget sizes are in logical pixels and the viewport in device pixels: a width of 352 at
        // ratio 1.5 becomes 528.
        glViewport(0, 0, qRound(width() * dpr), qRound(height() * dpr));
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        // With a buffer bound, the client array pointers used below would be read as offsets into
        // it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        DrawPicture();
        if (m_show)
            DrawZoomRect();
    }

private:
    void Upload()
    {
        const size_t lumaBytes = static_cast<size_t>(m_width) * m_height;
        const int cw = m_width / 2, ch = m_height / 2;
        // A buffer too short for its stated size is not uploaded. 352 x 288 needs 101376 * 3 / 2 =
        // 152064 bytes, with U at 101376 and V at 126720.
        if (m_frame.size() < lumaBytes * 3 / 2)
            return;
        const bool realloc = m_width != m_texWidth || m_height != m_texHeight;
        // Rows are packed without padding. The default alignment of 4 would skew any plane whose
        // width is not a multiple of 4, such as the 90-byte chroma rows of a 180-pixel picture.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        UploadPlane(this, m_tex[0], m_frame.data(), m_width, m_height, realloc);
        if (cw > 0 && ch > 0) {
            UploadPlane(this, m_tex[1], m_frame.data() + lumaBytes, cw, ch, realloc);
            UploadPlane(this, m_tex[2], m_frame.data() + lumaBytes * 5 / 4, cw, ch, realloc);
        } else {
            // A picture one pixel wide or high has no chroma samples. 128 is the value the shader
            // subtracts from U and V, so the result is grey.
            static const uchar neutral = 128;
            UploadPlane(this, m_tex[1], &neutral, 1, 1, realloc);
            UploadPlane(this, m_tex[2], &neutral, 1, 1, realloc);
        }
        m_texWidth = m_width;
        m_texHeight = m_height;
    }

    void DrawPicture()
    {
        GLfloat s0 = 0.f, t0 = 0.f, s1 = 1.f, t1 = 1.f;
        if (m_hasRange) {
            // The chosen part of the picture fills the whole window.
            auto frac = [](int v, int size) {
                return std::clamp(GLfloat(v) / GLfloat(size), 0.f, 1.f);
            };
            // Sorting the corners lets the region be given from any corner without mirroring the
            // picture. With x values 264 and 88 in a 352-pixel width, s0 = 0.25 and s1 = 0.75.
            // Clamping keeps a region that runs past the picture within it.
            s0 = frac(std::min(m_range[0], m_range[2]), m_width);
            s1 = frac(std::max(m_range[0], m_range[2]), m_width);
            t0 = frac(std::min(m_range[1], m_range[3]), m_height);
            t1 = frac(std::max(m_range[1], m_range[3]), m_height);
        }
        DrawYuvQuad(this, m_yuv, m_tex, s0, t0, s1, t1);
    }

    // From p1 to (p1.x, p2.y) to p2 to (p2.x, p1.y) and back, one pixel wide, window pixels.
    void DrawZoomRect()
    {
        const GLfloat w = GLfloat(width()), h = GLfloat(height());
        if (w <= 0 || h <= 0)
            return;
        // Half a pixel is added to aim at pixel centres: at width 400, x = 0 maps to -0.9975 and x
        // = 399 to 0.9975. The y axis is flipped because window rows count downwards and clip
        // coordinates upwards.
        auto nx = [w](int x) { return (GLfloat(x) + 0.5f) * 2.f / w - 1.f; };
        auto ny = [h](int y) { return 1.f - (GLfloat(y) + 0.5f) * 2.f / h; };
        const GLfloat pts[] = {nx(m_p1.x()), ny(m_p1.y()), nx(m_p1.x()), ny(m_p2.y()),
                               nx(m_p2.x()), ny(m_p2.y()), nx(m_p2.x()), ny(m_p1.y())};
        m_line.bind();
        m_line.setUniformValue("color", 0.f, 1.f, 0.f, 1.f);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, pts);
        glEnableVertexAttribArray(0);
        glLineWidth(1.f);
        // The loop joins the fourth point to the first, which draws the last side.
        glDrawArrays(GL_LINE_LOOP, 0, 4);
        glDisableVertexAttribArray(0);
        m_line.release();
    }

    std::shared_ptr<GLFrameSlot> m_slot;
    QColor m_background;
    QOpenGLShaderProgram m_yuv;
    QOpenGLShaderProgram m_line;
    GLuint m_tex[3] = {};
    bool m_ok = false;
    // Size for which the textures have storage; a different picture size makes Upload allocate
    // again.
    int m_texWidth = -1, m_texHeight = -1;
    std::vector<uchar> m_frame;
    int m_width = 0, m_height = 0;
    bool m_hasRange = false;
    int m_range[4] = {};
    bool m_show = false;
    QPoint m_p1, m_p2;
};

GLRender::GLRender(QObject *parent)
    : QObject(parent), m_slot(std::make_shared<GLFrameSlot>()), m_tick(CDisplayTick::Instance())
{}

GLRender::~GLRender()
{
    // The tick keeps bare pointers to its clients, so a request left behind would call a destroyed
    // object.
    if (m_tick)
        m_tick->Cancel(this);
    Release();
}

QString GLRender::DriverIdentity()
{
    CORVANE_ASSERT_GUI_THREAD();
    static QString identity;
    static bool known = false;
    if (known)
        return identity;
    // Set before the attempt, so a failure is also remembered and later calls return the empty
    // string without trying again.
    known = true;
    // A bare context is enough to name the driver: no shaders, no widget, unlike the probe.
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create())
        return identity;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return identity;
    QOpenGLFunctions *f = context.functions();
    auto text = [f](GLenum name) {
        const GLubyte *value = f->glGetString(name);
        // glGetString can return null, which becomes an empty part of the text.
        return value ? QString::fromLatin1(reinterpret_cast<const char *>(value)) : QString();
    };
    identity =
        QStringLiteral("%1 | %2 | %3").arg(text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION));
    context.doneCurrent();
    return identity;
}

int GLRender::ProbeOpenGL()
{
    // The probe runs once and its result holds for the whole process. The first call therefore
    // belongs on the GUI thread, as from any other thread the stored answer would be -1.
    static const int result = ComputeProbe();
    return result;
}

// Draws the same picture repeatedly off screen and returns the average growth of ProcessCpuSeconds
// per picture, or -1 when it cannot measure.
double GLRender::MeasureDrawCost(const QByteArray &picture, QSize size, QSize tile, QSize window,
                                 int pictures)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int w = size.width(), h = size.height();
    // Sides of at least 2 give each chroma plane at least one pixel. The byte count covers all
    // three planes: 152064 for 352 x 288.
    if (ProbeOpenGL() != 0 || pictures <= 0 || w < 2 || h < 2 || tile.isEmpty() ||
        window.isEmpty() || picture.size() < w * h + 2 * (w / 2) * (h / 2))
        return -1;
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    QOffscreenSurface surface;
    if (!context.create())
        return -1;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return -1;
    QOpenGLFunctions *f = context.functions();
    double cost = -1;
    {
        QOpenGLShaderProgram yuv, line;
        // Programs, framebuffers and blitter live in this scope so that they are destroyed before
        // doneCurrent().
        QOpenGLFramebufferObject view(tile), composed(window);
        QOpenGLTextureBlitter blitter;
        if (BuildPrograms(yuv, line) && view.isValid() && composed.isValid() && blitter.create()) {
            GLuint tex[3] = {};
            SetUpPlaneTextures(f, tex);
            // The rest of the window: what the raster widgets painted, one texture of its size.
            GLuint backing = 0;
            f->glGenTextures(1, &backing);
            f->glBindTexture(GL_TEXTURE_2D, backing);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, window.width(), window.height(), 0, GL_RGBA,
                            GL_UNSIGNED_BYTE, nullptr);
            const uchar *data = reinterpret_cast<const uchar *>(picture.constData());
            const QRect windowRect(QPoint(0, 0), window);
            // One picture as a window with an OpenGL view shows it: the planes uploaded and
            // drawn into the view, then the whole window composed with the view in its tile.
            auto draw = [&](bool realloc) {
                view.bind();
                f->glViewport(0, 0, tile.width(), tile.height());
                f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                UploadPlane(f, tex[0], data, w, h, realloc);
                UploadPlane(f, tex[1], data + w * h, w / 2, h / 2, realloc);
                // V starts right after the rounded-down U plane. For even sizes this is the same
                // place as the 5/4 offset in the slot's buffer.
                UploadPlane(f, tex[2], data + w * h + (w / 2) * (h / 2), w / 2, h / 2, realloc);
                DrawYuvQuad(f, yuv, tex, 0.f, 0.f, 1.f, 1.f);
                composed.bind();
                f->glViewport(0, 0, window.width(), window.height());
                blitter.bind();
                blitter.blit(backing,
                             QOpenGLTextureBlitter::targetTransform(windowRect, windowRect),
                             QOpenGLTextureBlitter::OriginTopLeft);
                // A framebuffer texture has its first row at the bottom, the backing texture at
                // the top, hence the different origins.
                blitter.blit(
                    view.texture(),
                    QOpenGLTextureBlitter::targetTransform(QRect(QPoint(0, 0), tile), windowRect),
                    QOpenGLTextureBlitter::OriginBottomLeft);
                blitter.release();
                // Waits until the commands are carried out, so that one picture's work does not
                // spill past the end of the measurement.
                f->glFinish();
            };
            // The first pass allocates texture storage and stays outside the timing; the timed
            // passes only replace contents, as in steady play.
            draw(true);
            const double start = ProcessCpuSeconds();
            for (int i = 0; i < pictures; ++i)
                draw(false);
            cost = (ProcessCpuSeconds() - start) / pictures;
            QOpenGLFramebufferObject::bindDefault();
            f->glDeleteTextures(1, &backing);
            f->glDeleteTextures(3, tex);
            blitter.destroy();
        }
    }
    context.doneCurrent();
    return cost;
}

QWidget *GLRender::View() const
{
    return m_view.data();
}

// Returns 0 on success, -1 for a null target or a wrong thread, otherwise the probe's negative
// code, in which case no view is made.
int GLRender::Init(int id, QWidget *target, int width, int height, bool nativeWindow)
{
    CORVANE_ASSERT_GUI_THREAD();
    Q_UNUSED(nativeWindow);
    m_id = id;
    if (!target || QThread::currentThread() != thread())
        return -1;
    const int probe = ProbeOpenGL();
    if (probe != 0)
        return probe;
    {
        QMutexLocker lock(&m_slot->mutex);
        m_slot->width = width;
        m_slot->height = height;
    }
    m_target = target;
    // A repeated Init finds the view in place and adds no second event filter or connection.
    if (!m_view) {
        m_view = new GLRenderView(m_slot, target);
        m_view->setGeometry(target->rect());
        m_view->show();
        target->installEventFilter(this);
        connect(this, &GLRender::sig_refreshWnd, m_view.data(), QOverload<>::of(&QWidget::update));
    }
    CDisplayMonitorList *monitors = CDisplayMonitorList::GetInstance();
    // The list must be built before the lookup, and the origin found there must be known before
    // UpdateWndRect subtracts it.
    monitors->Enumerate();
    const QString *device = nullptr;
    monitors->FindWindowMonitor(target, &device, &m_originX, &m_originY);
    UpdateWndRect();
    return 0;
}

int GLRender::Release()
{
    CORVANE_ASSERT_GUI_THREAD();
    {
        QMutexLocker lock(&m_slot->mutex);
        // Drops a picture that was not painted yet, so it cannot turn up in a later view.
        m_slot->pending.clear();
        m_slot->dirty = false;
    }
    // Widgets may be deleted only on their own thread; elsewhere just the pending picture is
    // dropped.
    if (QThread::currentThread() == thread()) {
        if (m_target)
            m_target->removeEventFilter(this);
        delete m_view.data();
    }
    return 0;
}

// Copies the planes, so the caller may reuse its memory on return. Rows must be packed without
// padding, as no stride is passed. Missing planes or an empty size are ignored, and the result is
// 0 either way.
int GLRender::DrawFrame(const uchar *y, const uchar *u, const uchar *v, int width, int height,
                        const int *range)
{
    if (!y || !u || !v || width <= 0 || height <= 0)
        return 0;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(width / 2) * (height / 2);
    bool queue = false;
    {
        QMutexLocker lock(&m_slot->mutex);
        m_slot->width = width;
        m_slot->height = height;
        std::vector<uchar> &buf = m_slot->pending;
        // Overwrites a picture that was not painted yet: if three arrive between two paints, only
        // the third is shown.
        buf.resize(lumaBytes * 3 / 2);
        memcpy(buf.data(), y, lumaBytes);
        memcpy(buf.data() + lumaBytes, u, chromaBytes);
        memcpy(buf.data() + lumaBytes * 5 / 4, v, chromaBytes);
        m_slot->pendingWidth = width;
        m_slot->pendingHeight = height;
        m_slot->dirty = true;
        // A null range goes back to showing the whole picture.
        m_slot->hasRange = range != nullptr;
        if (range)
            std::copy(range, range + 4, m_slot->range);
        m_slot->show = m_bShow;
        m_slot->p1 = m_p1;
        m_slot->p2 = m_p2;
        if (!m_slot->repaintQueued) {
            m_slot->repaintQueued = true;
            queue = true;
        }
    }
    // Asked for after the slot's lock is released, so the slot's mutex and the tick's are never
    // held together here.
    if (queue)
        RequestRepaint();
    return 0;
}

void GLRender::RequestRepaint()
{
    if (m_tick)
        m_tick->Request(this);
}

void GLRender::OnDisplayTick()
{
    {
        QMutexLocker lock(&m_slot->mutex);
        // Cleared before the signal, so a picture arriving from now on asks for another tick
        // instead of relying on a repaint that may already have passed.
        m_slot->repaintQueued = false;
    }
    emit sig_refreshWnd();
}

void GLRender::SetZoomRegion(bool show, int x1, int y1, int x2, int y2)
{
    // The base class call comes first because the corners copied below are read from m_p1 and
    // m_p2.
    VideoRender::SetZoomRegion(show, x1, y1, x2, y2);
    bool queue = false;
    {
        QMutexLocker lock(&m_slot->mutex);
        m_slot->show = show;
        m_slot->p1 = m_p1;
        m_slot->p2 = m_p2;
        // Requests its own repaint, so the rectangle changes even while no pictures arrive, as in
        // a pause.
        if (!m_slot->repaintQueued) {
            m_slot->repaintQueued = true;
            queue = true;
        }
    }
    if (queue)
        RequestRepaint();
}

int GLRender::UpdateWndRect()
{
    if (!m_target || QThread::currentThread() != thread())
        return -1;
    QRect rect(m_target->mapToGlobal(QPoint(0, 0)), m_target->size());
    // Turns desktop coordinates into the monitor's own: with the monitor at (1920, 0), a window at
    // (2020, 50) is stored at (100, 50).
    rect.translate(-m_originX, -m_originY);
    {
        QMutexLocker lock(&m_slot->mutex);
        if (rect == m_slot->wndRect)
            return 0;
        m_slot->wndRect = rect;
    }
    if (!m_target->isVisible() || rect.width() < 1 || rect.height() < 1)
        return -1;
    return 0;
}

void GLRender::GetWndSize(int *width, int *height)
{
    // Reports the size UpdateWndRect stored last, without touching the widget; before the first
    // update both values are 0.
    QMutexLocker lock(&m_slot->mutex);
    if (width)
        *width = m_slot->wndRect.width();
    if (height)
        *height = m_slot->wndRect.height();
}

bool GLRender::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Resize:
            // No layout manages the view, so it is resized here to keep covering the target.
            if (m_view)
                m_view->setGeometry(m_target->rect());
            UpdateWndRect();
            break;
        case QEvent::Move:
        case QEvent::Show:
            UpdateWndRect();
            break;
        default:
            break;
        }
    }
    // The event is only observed; passing it to the base class lets the target handle it as usual.
    return QObject::eventFilter(watched, event);
}
