#include "editor/window/WYNAudioProcessorEditor.h"

// Placeholders for the tick and the OpenGL frame until their own files arrive.
void WYNAudioProcessorEditor::timerCallback() {}
void WYNAudioProcessorEditor::newOpenGLContextCreated() {}
void WYNAudioProcessorEditor::renderOpenGL() {}
void WYNAudioProcessorEditor::openGLContextClosing() {}
