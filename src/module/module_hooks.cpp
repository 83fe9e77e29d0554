/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "module_hooks.h"

#include "../feed/packet_queue.h"
#include "../feed/queue_limits.h"

namespace module_hooks {

void OnProcessAttach() {
    g_audio_queue = new PacketQueue(feed::kAudioSpares);
    g_video_queue = new PacketQueue(feed::kVideoSpares);
}

// Packets still queued at unload, and the spares, are freed with the queues.
void OnProcessDetach() {
    delete g_video_queue;
    g_video_queue = nullptr;
    delete g_audio_queue;
    g_audio_queue = nullptr;
}

}  // namespace module_hooks
