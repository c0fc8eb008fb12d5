// Export macro of the MIDI layer. The layer is compiled into
// libkelva21_transport and exported from it, so that a process has one set
// of MIDI objects whoever calls it; its headers say so with their own macro
// rather than the transport's, since the transport sits on top of this layer.
#pragma once

#define KELVA_MIDI_EXPORT __attribute__((visibility("default")))
