#include "module_hooks.h"

#include "../feed/packet_queue.h"

namespace module_hooks {

void OnProcessAttach() {
    g_audio_queue = new PacketQueue;
    g_video_queue = new PacketQueue;
}

// Packets still queued at unload are freed with the queues.
void OnProcessDetach() {
    delete g_video_queue;
    g_video_queue = nullptr;
    delete g_audio_queue;
    g_audio_queue = nullptr;
}

}  // namespace module_hooks
