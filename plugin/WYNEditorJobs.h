#pragma once

class WYNAudioProcessorEditor;

// The bodies of the jobs the audio thread posts to an open editor, built with the editor. Each job
// carries its values by copy in a capture small enough for std::function to hold in place, so
// pushing one on the audio thread, and replacing the job a slot still held, never allocates.
namespace WYNEditorJobs
{
// Timer ring (message thread): the host's tempo for the controls.
void hostTempo(WYNAudioProcessorEditor* editor, double ppq, double tempo);
// Render ring (OpenGL thread): playback started or stopped.
void hostPlaying(WYNAudioProcessorEditor* editor, bool playing);
// Render ring: the host's position and tempo for the visualisers.
void hostTime(WYNAudioProcessorEditor* editor, double ppq, double tempo);
// Render ring: the processor was reset; the visualisers start over.
void visualiserReset(WYNAudioProcessorEditor* editor);
} // namespace WYNEditorJobs
