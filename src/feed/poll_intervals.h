/* How long each waiting thread sleeps between two looks: no event is
 * signalled between the producers, the writers and the job. */
#ifndef VANTROPEU_FEED_POLL_INTERVALS_H
#define VANTROPEU_FEED_POLL_INTERVALS_H

namespace feed {

constexpr unsigned int kAudioWaitMs = 20;      // an audio push waiting for room
constexpr unsigned int kVideoWaitMs = 50;      // a video push waiting for room
constexpr unsigned int kWriterPollMs = 20;     // a writer on an empty queue or pacing
constexpr unsigned int kJobEventPollMs = 1000; // the job's started and finished events

}  // namespace feed

#endif
