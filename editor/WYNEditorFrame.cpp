// The editor's frame on JUCE's OpenGL thread: the audio side's render jobs and host data, the
// meters, a check that OpenGL can do what the editor needs, the JUCE-painted background from a
// cached image, the visualisers, every drawn component from its own texture, and the frame's
// share of the time in the diagnostics ("Editor Drawing").

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

#include "ui/render/WYNComponentRenderer.h"
#include "ui/render/WYNGLCheck.h"
#include "ui/render/WYNGPUContext.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "plugin/WYNEditorJobs.h"

using namespace juce::gl;

namespace
{
std::int64_t steadyNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The audio settings the visualisers build for when the processor has published none yet.
WYSketchAudioParams fallbackAudioParams()
{
    WYSketchAudioParams p;
    p.mDSPBlockSize = 256;
    p.mHostBlockSize = 256;
    // Latency 0 and stereo layouts.
    p.mDSPSampleRate = 48000.0;
    p.mHostSampleRate = 48000.0;
    p.mInputChannels = 2;
    p.mOutputChannels = 2;
    p.mLatency = 0;
    p.mExtra1 = 1;
    p.mExtra2 = 1;
    return p;
}

WYSketchAudioParams sketchAudioParams(const WYNAudioProcessor::AudioParamsForUI& r)
{
    WYSketchAudioParams p;
    p.mDSPBlockSize = r.mDSPBlockSize;
    p.mHostBlockSize = uint32_t(r.mHostBlockSize);
    p.mDSPSampleRate = r.mDSPSampleRate;
    p.mHostSampleRate = r.mHostSampleRate;
    p.mInputChannels = r.mInputChannels;
    p.mOutputChannels = r.mOutputChannels;
    p.mLatency = r.mLatency;
    p.mExtra1 = r.mInputLayoutIndex;
    p.mExtra2 = r.mOutputLayoutIndex;
    return p;
}

// GLX, to ask how the window's buffers are swapped (the editor does not link X headers in),
// looked up once per process in the loaded libraries by name: a plug-in's libraries are not in
// the global scope, and none is loaded that is not there.
struct GLXEntryPoints
{
    void* (*getCurrentDisplay)() = nullptr;
    const char* (*queryExtensionsString)(void*, int) = nullptr;
    int (*defaultScreen)(void*) = nullptr;
};

const GLXEntryPoints& glxEntryPoints()
{
    static const GLXEntryPoints entryPoints = [] {
        const auto loaded = [](const char* library, const char* name) -> void* {
            void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
            if (handle == nullptr)
                return nullptr;
            void* symbol = dlsym(handle, name);
            dlclose(handle);
            return symbol;
        };
        GLXEntryPoints e;
        e.getCurrentDisplay = reinterpret_cast<void* (*)()>(loaded("libGL.so.1", "glXGetCurrentDisplay"));
        e.queryExtensionsString =
            reinterpret_cast<const char* (*)(void*, int)>(loaded("libGL.so.1", "glXQueryExtensionsString"));
        e.defaultScreen = reinterpret_cast<int (*)(void*)>(loaded("libX11.so.6", "XDefaultScreen"));
        return e;
    }();
    return entryPoints;
}
// One of the driver's description texts; empty when the driver gives none.
juce::String glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? juce::String::fromUTF8(text) : juce::String();
}

// Whether the window's back buffer still holds the last frame's picture when the next frame
// begins, so that copying only what changed into it is enough. Mesa's software rasterizers on X
// (llvmpipe, softpipe) swap by copying their back buffer into the window and leave it as it was;
// there the copy of the whole picture, a textured quad over every pixel, was most of a frame's
// cost. Other drivers may hand back an older or undefined buffer (those that swap by flipping
// report a buffer's age instead, which a software rasterizer that flips would report too): they
// get the whole picture every frame. With the context current.
// QZV_EDITOR_OWN_FRAMEBUFFER=1 keeps the editor's own framebuffer on every driver (a way out
// should a driver not keep its buffer after all, and what the tests compare the two ways with).
bool windowKeepsLastFrame(const juce::String& renderer)
{
    if (const char* own = std::getenv("QZV_EDITOR_OWN_FRAMEBUFFER"); own != nullptr && std::strcmp(own, "1") == 0)
        return false;
    if (!renderer.startsWith("llvmpipe") && !renderer.startsWith("softpipe"))
        return false;
    const GLXEntryPoints& x = glxEntryPoints();
    if (x.getCurrentDisplay == nullptr || x.queryExtensionsString == nullptr || x.defaultScreen == nullptr)
        return false;
    void* display = x.getCurrentDisplay();
    if (display == nullptr)
        return false;
    const char* glx = x.queryExtensionsString(display, x.defaultScreen(display));
    return glx != nullptr && !juce::StringArray::fromTokens(glx, " ", "").contains("GLX_EXT_buffer_age");
}

// Whether every pixel of an ARGB picture has full alpha.
bool pictureIsOpaque(const juce::Image& image)
{
    if (!image.isValid())
        return false;
    if (image.getFormat() != juce::Image::ARGB)
        return image.getFormat() == juce::Image::RGB;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pixels.height; ++y)
    {
        const juce::uint8* row = pixels.getLinePointer(y);
        for (int x = 0; x < pixels.width; ++x)
            if (reinterpret_cast<const juce::PixelARGB*>(row + x * pixels.pixelStride)->getAlpha() != 255)
                return false;
    }
    return true;
}

// Limits drawing to one of the frame's rectangles (window coordinates, top down) inside a
// framebuffer of width x height, whose rows count from the bottom.
void scissorTo(const WYNSketchAbstract::Box::Rect& r, int width, int height)
{
    const int left = std::max(0, int(std::floor(r.left)));
    const int top = std::max(0, int(std::floor(r.top)));
    const int right = std::min(width, int(std::ceil(r.right)));
    const int bottom = std::min(height, int(std::ceil(r.bottom)));
    glScissor(left, height - bottom, std::max(0, right - left), std::max(0, bottom - top));
}

// Both bools of the sketch's refresh mark and its time: the next frame redraws every element.
void markForRefresh(WYNSketchAbstract& sketch)
{
    sketch.mForceRedraw = true;
    sketch.mLastMark = std::chrono::steady_clock::now();
}

// Copies a software picture into an OpenGL framebuffer image, reusing the image when it has the
// size already. False when OpenGL could not make the image. The rows go in bottom first: the
// frame draws the image's texture unflipped, the way JUCE's own OpenGL painting leaves it.
bool uploadPicture(juce::Image& target, const juce::Image& picture)
{
    const bool reusable = !target.isNull() && juce::OpenGLImageType::getFrameBufferFrom(target) != nullptr &&
                          target.getBounds() == picture.getBounds();
    if (!reusable)
    {
        target = juce::Image(juce::OpenGLImageType().create(juce::Image::ARGB, picture.getWidth(),
                                                            picture.getHeight(), false));
        if (target.isNull() || juce::OpenGLImageType::getFrameBufferFrom(target) == nullptr)
            return false;
    }
    const juce::Image::BitmapData source(picture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData destination(target, juce::Image::BitmapData::writeOnly);
    // Both ARGB at the same size (premultiplied on both sides): whole rows copy as they are.
    for (int y = 0; y < source.height; ++y)
        std::memcpy(destination.getLinePointer(source.height - 1 - y), source.getLinePointer(y),
                    std::size_t(source.width) * 4);
    return true;
}

// The frame's steps; `pushed` tells the caller the root target is on the stack (an early end
// still pops it).
void drawFrame(WYNAudioProcessorEditor& e, bool& pushed, bool& complete)
{
    // The context is about to go: no frame begins (what was asked for stays owed), and one under
    // way ends at its next step (the checks below and the component passes' own between nodes).
    const auto stopping = [&e] { return e.mStopDrawing.load(std::memory_order_relaxed); };
    if (stopping())
        return;
    const std::int64_t frameStart = steadyNanoseconds();
    e.mLastFrameStart.exchange(frameStart);
    // Every request made so far is answered by this frame (a later one asks for another).
    e.mFramesAnswered.store(e.mFramesRequested.load());

    // The drawing share: a published -1 asks for it to start over.
    WYNAudioProcessor::CPUUsage* usage = e.mGpuUsage.get();
    bool measuring = false;
    if (usage != nullptr && usage->mEnabled.load())
    {
        if (usage->mMean.load() == -1.0f && e.mFrameTimeShare.measured())
        {
            usage->mCount.store(0);
            e.mFrameTimeShare.restart();
        }
        measuring = true;
    }
    else
    {
        e.mFrameTimeShare.restart();  // unmeasured time counts toward no share
    }

    // The audio side's jobs for the pictures: playback start, position and tempo, resets.
    auto& renderJobs = e.mProcessor.editorRenderJobs();
    renderJobs.markConsumerActive();
    renderJobs.drain(&e);

    // Audio settings and meter channel for the visualisers.
    if (const WYNAudioProcessor::AudioParamsForUI* record = e.mProcessor.readAudioParamsForRender())
    {
        const std::weak_ptr<MeterMessaging> channel = record->mMeters;
        const WYSketchAudioParams params = sketchAudioParams(*record);
        e.mSketchHasHostData = true;
        // An unusable record (no active DSP) is read again every frame: it must not take down the
        // stand-in pictures built below, which would then be rebuilt over and over.
        const bool onStandIn = e.mSketchHost.mAudioParams == fallbackAudioParams();
        if (params.isUsable() || !onStandIn)
            e.mSketchHost.setAudioParams(channel, params);
    }
    // Without audio settings after a few frames (a host that never prepares before showing the
    // editor), the pictures are built for common ones so the window is not left without them.
    const bool hasSketch = e.mSketchHost.withSketch([](WYNSketchAbstract* sketch) { return sketch != nullptr; });
    if (hasSketch)
        e.mFramesWithoutSketch = 0;
    else if (e.mFramesWithoutSketch++ >= 6)
        e.mSketchHost.setAudioParams({}, fallbackAudioParams());

    try
    {
        e.mSketchHost.dispatchMeters();
    }
    catch (...)
    {
        // A broken meter record costs its picture one update, nothing more.
    }

    // OpenGL 3.2 with shaders, checked until one frame succeeded.
    if (e.mGLState.load() != 2 && !isOpenGLUsable(e.mGLContext))
    {
        e.mGLState.store(1);
        return;
    }
    if (!e.mGpuContext)
        return;

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    const float renderScale = float(e.mGLContext.getRenderingScale());
    WYNGPUContext& gpu = *e.mGpuContext;
    gpu.renderScale = renderScale;
    // One scale for the whole frame, though the window may be resized meanwhile.
    const float contentScale = e.mContentScale.load();
    gpu.interfaceScale = contentScale;
    gpu.quad->scale = renderScale * contentScale;

    // The frame is drawn into a picture of the window that keeps what the last frame drew, so a
    // frame that changes only some visualisers draws again only where they are. Where the
    // window's own buffer keeps the last frame, that buffer is the picture; elsewhere it is a
    // framebuffer of the editor's own, copied whole into the window's at the end.
    bool whole = false;
    const bool direct = e.mWindowKeepsLastFrame;
    if (!direct && (!e.mFramePicture || int(e.mFramePicture->width) != width || int(e.mFramePicture->height) != height))
    {
        if (e.mFramePicture)
            e.mFramePicture->requestRelease();
        e.mFramePicture = WYNRenderTarget::makeOwned();
        e.mFramePicture->width = float(width);
        e.mFramePicture->height = float(height);
        e.mFramePicture->resize();
        gpu.addResource(e.mFramePicture);
        whole = true;
    }
    static thread_local WYNRenderTarget root;
    root.framebuffer = direct ? 0 : e.mFramePicture->framebuffer;
    root.width = float(width);
    root.height = float(height);
    gpu.pushRenderTarget(&root);
    pushed = true;
    glDisable(GL_SCISSOR_TEST);
    // Into the window's framebuffer, every pixel as the picture holds it (a picture of its own
    // only where the window's buffer cannot be trusted to keep the last frame).
    const auto present = [&] {
        if (direct || !e.mFramePicture->texture)
            return;
        WYNRenderTarget window;
        window.width = float(width);
        window.height = float(height);
        gpu.pushRenderTarget(&window);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        e.mFramePicture->texture->position = {0.0f, 0.0f};
        e.mFramePicture->texture->alpha = 1.0f;
        gpu.quad->draw(*e.mFramePicture->texture);
        glEnable(GL_BLEND);
        gpu.popRenderTarget();
    };
    const auto clear = [] {
        glEnable(GL_MULTISAMPLE);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };

    // The quad renderer and the visualisers follow the viewport.
    if (width != e.mFrameViewport.width || height != e.mFrameViewport.height)
    {
        e.mFrameViewport = {width, height};
        gpu.quad->viewportWidth = width;
        gpu.quad->viewportHeight = height;
        e.mSketchHost.mGLChanged.store(true);
        whole = true;
    }
    // The background picture the tick painted: uploaded into the texture only when it is new.
    // Until the first one arrives the frame shows no background.
    if (const WYNAudioProcessorEditor::BackgroundPicture* picture = e.mBackgroundPicture.take();
        picture != nullptr && picture->serial != e.mUploadedBackground.load() && picture->image.isValid())
    {
        if (!uploadPicture(e.mBackgroundImage, picture->image))
        {
            // No image OpenGL can hold: JUCE paints the window instead.
            e.mGLState.store(1);
            return;
        }
        e.mUploadedBackground.store(picture->serial);
        e.mBackgroundOpaque = picture->opaque;
        e.mSketchHost.mGLChanged.store(true);
        whole = true;
    }

    // OpenGL has passed its check by now (a failed check ended the frame), so the first frame
    // draws the visualisers too: waiting for a completed frame left them out of the window's
    // first picture, and a frame can take a good part of a second on a software renderer.
    const bool drawVisualisers = !(e.mModalViewer && e.mModalViewer->mShown.load()) && e.mGLState.load() != 1;
    const WYNRenderTree* tree = e.mRenderTree.take();
    if (tree == nullptr)
    {
        clear();
        present();
        e.mFramePictureValid = false;
        return;
    }

    WYNSketchGLContext sketchContext;
    sketchContext.mRenderingScale = renderScale;
    sketchContext.mActive = true;
    sketchContext.mInterfaceScale = contentScale;
    // What changes where: the visualisers that will redraw...
    WYNSketchAbstract::Box box;
    if (drawVisualisers)
    {
        e.mSketchHost.renderSketch(sketchContext);
        static thread_local std::vector<int> drawn;
        e.mSketchHost.pendingDamage(box, drawn);
        whole = whole || drawn != e.mLastDrawnElements;
        e.mLastDrawnElements = drawn;
    }
    else if (!e.mLastDrawnElements.empty())
    {
        e.mLastDrawnElements.clear();
        whole = true;
    }
    if (stopping())
        return;
    // ...and the drawn components that changed, where they are and where they were (their
    // textures are brought up to date first); a different set of top-level nodes changes all.
    if (e.mFocusRing)
        e.mFocusRing->applyFocusRingData(tree->focusData);
    WYNComponentRenderer renderer(gpu, &e.mStopDrawing);
    renderer.prepareRoots(tree->roots);
    if (stopping())
        return;
    WYNComponentRenderer::Area changedNodes;
    WYNComponentRenderer::changedArea(tree->roots, changedNodes);
    if (changedNodes.any)
        box.add(changedNodes.left, changedNodes.top, changedNodes.right, changedNodes.bottom);
    whole = whole || !e.mFramePictureValid || tree->roots.size() != e.mLastRoots.size() ||
            !std::equal(tree->roots.begin(), tree->roots.end(), e.mLastRoots.begin(),
                        [](const WYNRenderNode& n, const void* s) { return n.scaffold.get() == s; });
    e.mLastRoots.clear();
    for (const auto& node : tree->roots)
        e.mLastRoots.push_back(node.scaffold.get());

    // The picture's layers in order: clear colour, background, visualisers, components.
    // An opaque background replaces every pixel it is drawn over (its copy blends with the source's
    // alpha): clearing first would only cost the renderer another pass over the area.
    auto* background = juce::OpenGLImageType::getFrameBufferFrom(e.mBackgroundImage);
    const bool backgroundCovers = background != nullptr && e.mBackgroundOpaque &&
                                  e.mBackgroundImage.getWidth() >= width && e.mBackgroundImage.getHeight() >= height;
    const auto drawLayers = [&] {
        if (!backgroundCovers)
            clear();
        if (auto* framebuffer = background)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, root.framebuffer);
            glBindTexture(GL_TEXTURE_2D, framebuffer->getTextureID());
            const juce::Rectangle<int> area(0, 0, e.mBackgroundImage.getWidth(), e.mBackgroundImage.getHeight());
            e.mGLContext.copyTexture(area, area, width, height, false);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        if (drawVisualisers && !stopping())
            e.mSketchHost.drawSketch();
        // Drawn components: each from its own texture, repainted only when its Scaffold changed.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        renderer.compositeRoots(tree->roots);
    };
    if (whole)
        drawLayers();
    else
    {
        // Only inside the rectangles around the changes (framebuffer rows count from the
        // bottom); with none, one pass that draws nothing still settles the nodes' marks.
        glEnable(GL_SCISSOR_TEST);
        if (box.empty())
        {
            glScissor(0, 0, 0, 0);
            drawLayers();
        }
        for (std::size_t i = 0; i < box.count && !stopping(); ++i)
        {
            scissorTo(box.rects[i], width, height);
            drawLayers();
        }
        glDisable(GL_SCISSOR_TEST);
    }
    // Part of the picture is drawn: neither kept nor shown (the caller pops the root target).
    if (stopping())
        return;
    if (drawVisualisers)
        e.mSketchHost.finishSketchFrame();
    e.mFramePictureValid = true;
    present();
    e.mFrameFailures.fetch_add(std::int64_t(renderer.stats().failedPaints));
    gpu.popRenderTarget();
    pushed = false;
    int expected = 0;
    e.mGLState.compare_exchange_strong(expected, 2);
    e.mFramesRendered.fetch_add(1);
    // More frames without new input: a node moved and is repainted on a later frame, the
    // pictures still move by themselves, or they have no sketch yet.
    e.mFrameWanted.store(renderer.stats().repaintsAfterMove != 0 || (drawVisualisers && e.mSketchHost.mBusy.load()) ||
                         !hasSketch);
    complete = true;

    if (measuring)
    {
        // The share of the time spent drawing, not a frame's length against a 60 Hz budget: a
        // slow frame must not read as more than the whole.
        const double share = e.mFrameTimeShare.add(frameStart, steadyNanoseconds());
        if (share >= 0.0)
        {
            usage->mCount.store(usage->mCount.load() + 1);
            usage->mMean.store(float(share));
        }
    }
}
} // namespace

// ---- jobs the audio thread posts to the frame -------------------------------------------------

void WYNEditorJobs::hostPlaying(WYNAudioProcessorEditor* editor, bool playing)
{
    if (editor == nullptr || !playing)
        return;
    editor->mSketchHost.withSketch([](WYNSketchAbstract* sketch) {
        if (sketch != nullptr)
            markForRefresh(*sketch);
    });
}

void WYNEditorJobs::hostTime(WYNAudioProcessorEditor* editor, double ppq, double tempo)
{
    if (editor != nullptr)
        editor->mSketchHost.setHostTimeValues(ppq, tempo);
}

void WYNEditorJobs::visualiserReset(WYNAudioProcessorEditor* editor)
{
    if (editor == nullptr)
        return;
    const bool hadSketch = editor->mSketchHost.withSketch([](WYNSketchAbstract* sketch) {
        if (sketch == nullptr)
            return false;
        // Each element forgets what it showed; the whole picture redraws now.
        sketch->resetVisualisers();
        markForRefresh(*sketch);
        return true;
    });
    if (hadSketch)
        editor->mSketchHost.initializeSketch();
}

// ---- context life --------------------------------------------------------------------------

void WYNAudioProcessorEditor::newOpenGLContextCreated()
{
    openGLContextClosing();
    // The visualisers rebuild their layers at the new context's scale.
    mSketchHost.withSketch([](WYNSketchAbstract* sketch) {
        if (sketch != nullptr)
            sketch->mScale = 0.0f;
    });
    mGpuContext = std::make_unique<WYNGPUContext>();
    const float contentScale = mContentScale.load();
    mGpuContext->interfaceScale = contentScale;
    mGpuContext->quad->scale = contentScale * mGpuContext->renderScale;
    // The new context's texture is filled from the newest picture at the next frame.
    mUploadedBackground.store(0);
    mFrameViewport = {};
    // What the diagnostics report as the renderer: read once per context, while it is current.
    const juce::String renderer = glString(GL_RENDERER);
    setGLDescription(renderer, glString(GL_VERSION));
    mWindowKeepsLastFrame = windowKeepsLastFrame(renderer);
}

void WYNAudioProcessorEditor::openGLContextClosing()
{
    // Its GL objects go with the GPU context's resources below.
    mFramePicture.reset();
    mFramePictureValid = false;
    mLastDrawnElements.clear();
    mLastRoots.clear();
    mBackgroundImage = {};
    mUploadedBackground.store(0);
    mSketchHost.openGLContextClosing();
    if (mGpuContext)
        mGpuContext->releaseResources();
}

// ---- the background picture (message thread) -------------------------------------------------

bool WYNAudioProcessorEditor::refreshBackgroundPicture()
{
    // The viewport the frame will get: JUCE sizes it as the editor's area in its window times the
    // scale of the display the window is on, and renders at that scale. Before the window exists
    // (the editor being built) the main display's scale is the best guess: painting then means
    // the first frame already has its background, and a wrong guess is painted again once the
    // window shows.
    if (getWidth() <= 0 || getHeight() <= 0)
        return false;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Rectangle<int> area = getLocalBounds();
    const juce::Displays::Display* display = displays.getPrimaryDisplay();
    if (juce::ComponentPeer* peer = getPeer())
    {
        display = displays.getDisplayForRect(getTopLevelComponent()->getScreenBounds());
        area = peer->getComponent().getLocalArea(this, getLocalBounds()).withZeroOrigin();
    }
    const double displayScale = display != nullptr ? display->scale : 1.0;
    area = area * displayScale;
    const Size size{area.getWidth(), area.getHeight()};
    const float renderScale = float(displayScale);
    const float contentScale = mContentScale.load();
    if (size.width <= 0 || size.height <= 0)
        return false;

    const bool dirty = mBackgroundDirty.exchange(false);
    if (!dirty && mBackgroundSerial != 0 && size == mBackgroundSize && renderScale == mBackgroundScale &&
        contentScale == mBackgroundContentScale)
        return false;
    mBackgroundSize = size;
    mBackgroundScale = renderScale;
    mBackgroundContentScale = contentScale;

    // A new image each time, though the write slot is never the one the frame holds: its old
    // picture may have another size, and repaints are rare.
    juce::Image image(juce::Image::ARGB, size.width, size.height, true, juce::SoftwareImageType());
    const float scale = contentScale * renderScale;
    paintLayoutIntoImage(mAdvancedLayout, image, scale);
    paintLayoutIntoImage(mLayout, image, scale);
    BackgroundPicture* slot = mBackgroundPicture.writeSlot();
    slot->opaque = pictureIsOpaque(image);
    slot->image = std::move(image);
    slot->serial = ++mBackgroundSerial;
    mBackgroundPicture.send();
    return true;
}

// ---- the frame -----------------------------------------------------------------------------

void WYNAudioProcessorEditor::renderOpenGL()
{
    // Nothing leaves the OpenGL thread: a failing node is skipped inside the component pass; a
    // failure anywhere else ends this frame early and is counted, and the next frame tries again.
    bool pushed = false;
    bool complete = false;
    try
    {
        drawFrame(*this, pushed, complete);
    }
    catch (...)
    {
        mFrameFailures.fetch_add(1);
    }
    // A frame that ended early is tried again on the next tick, whole: its picture and the
    // window may each hold part of what it drew.
    if (!complete)
    {
        mFrameWanted.store(true);
        mFramePictureValid = false;
    }
    if (pushed && mGpuContext && !mGpuContext->targets.empty())
        mGpuContext->popRenderTarget();
}
