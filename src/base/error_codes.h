/*
 * Last-error codes: low 16 bits 0xB003, high 16 bits a site number that
 * differs for each failure site. Nothing but construction clears the field.
 */
#ifndef VANTROPEU_BASE_ERROR_CODES_H
#define VANTROPEU_BASE_ERROR_CODES_H

namespace error_code {

constexpr unsigned int Site(unsigned int number) { return (number << 16) | 0xB003u; }

// Setters.
constexpr unsigned int kOutputPathEmpty = 0x45db003;
constexpr unsigned int kOutputPathTooLong = Site(0x45e);
constexpr unsigned int kAudienceTooLong = Site(0x45f);
constexpr unsigned int kPictureQualityTooLong = Site(0x460);

// SetupInput.
constexpr unsigned int kInputBag = 0x151b003;
constexpr unsigned int kInputPluginType = 0x15bb003;
constexpr unsigned int kInputRealTime = 0x165b003;
constexpr unsigned int kInputBuild = 0x16eb003;
constexpr unsigned int kInputSetInput = 0x178b003;
constexpr unsigned int kInputPluginName = 0x181b003;
constexpr unsigned int kAudioPinObject = 0x18fb003;
constexpr unsigned int kAudioPinQuery = 0x196b003;
constexpr unsigned int kAudioPinOption = 0x19eb003;
constexpr unsigned int kAudioFormatQuery = 0x1a7b003;
constexpr unsigned int kAudioFormatRate = 0x1aeb003;
constexpr unsigned int kAudioFormatType = 0x1b5b003;
constexpr unsigned int kAudioFormatChannels = 0x1bfb003;
constexpr unsigned int kVideoPinObject = Site(0x1c8);
constexpr unsigned int kVideoPinQuery = 0x1d2b003;
constexpr unsigned int kVideoPinOption = 0x1dab003;
constexpr unsigned int kVideoFormatQuery = 0x1e3b003;
constexpr unsigned int kVideoSizeInvalid = 0x1eab003;
constexpr unsigned int kVideoFormatSize = 0x1f1b003;
constexpr unsigned int kVideoFormatType = 0x1f8b003;
constexpr unsigned int kVideoFormatRate = 0x1ffb003;

// SetupPrefilters.
constexpr unsigned int kPrefilterGetInput = 0x21cb003;
constexpr unsigned int kBlackLevelBag = 0x234b003;
constexpr unsigned int kBlackLevelPluginType = 0x240b003;
constexpr unsigned int kBlackLevelPluginName = 0x24ab003;
constexpr unsigned int kBlackLevelBuild = 0x253b003;
constexpr unsigned int kAudioGainBag = 0x275b003;
constexpr unsigned int kAudioGainPluginType = 0x281b003;
constexpr unsigned int kAudioGainPluginName = 0x28bb003;
constexpr unsigned int kAudioGainBuild = 0x295b003;
constexpr unsigned int kAudioGainValue = 0x29eb003;

// SetupDestination.
constexpr unsigned int kOutputPathUnconvertible = Site(0x2c0);  // the path's ANSI form does not fit

// SetupMediaProfile.
constexpr unsigned int kMediaProfile = 0x2fdb003;
constexpr unsigned int kVideoModeSet = 0x318b003;
constexpr unsigned int kAudioModeGet = 0x322b003;

// SetupAudiences.
constexpr unsigned int kAudiencesOutputProfile = Site(0x35a);
constexpr unsigned int kAudiencesMediaProfile = Site(0x35b);
constexpr unsigned int kAudiencesEnumerator = Site(0x35c);
constexpr unsigned int kAudienceUnconvertible = Site(0x35d);  // the name's ANSI form does not fit
constexpr unsigned int kAudienceGet = 0x379b003;
constexpr unsigned int kAudienceAdd = 0x381b003;

// SetupJob.
constexpr unsigned int kJobCommit = 0x3f1b003;

// Encode.
constexpr unsigned int kEncodeAgain = Site(0x520);      // the object has already encoded
constexpr unsigned int kFeedTaken = Site(0x521);        // another object of the process is encoding
constexpr unsigned int kFrameRateUnusable = Site(0x52a);
constexpr unsigned int kJobStart = 0x531b003;
constexpr unsigned int kJobStartedTimeout = Site(0x536);  // the job never reported its start
constexpr unsigned int kAllocator = 0x53fb003;
constexpr unsigned int kVideoThreadCreate = Site(0x545);
constexpr unsigned int kAudioThreadCreate = Site(0x546);

// Video writer.
constexpr unsigned int kVideoSampleGet = 0x5a0b003;
constexpr unsigned int kVideoSampleTime = 0x5b0b003;
constexpr unsigned int kVideoSampleRefused = 0x5beb003;
constexpr unsigned int kAudioEosGet = 0x5efb003;
constexpr unsigned int kAudioEosTime = 0x5fbb003;
constexpr unsigned int kAudioEosRefused = 0x604b003;
constexpr unsigned int kVideoEosGet = 0x60fb003;
constexpr unsigned int kVideoEosFlags = 0x61ab003;
constexpr unsigned int kVideoEosTime = 0x622b003;
constexpr unsigned int kVideoEosRefused = 0x62bb003;
constexpr unsigned int kJobFinishedTimeout = Site(0x630);  // the job never reported the end of encoding

// Audio writer.
constexpr unsigned int kAudioSampleGet = 0x668b003;
constexpr unsigned int kAudioSampleTime = 0x677b003;
constexpr unsigned int kAudioSampleRefused = 0x682b003;

// GetStatistics.
constexpr unsigned int kStatisticsSize = Site(0x6a0);  // no struct, or one below the first version's size

}  // namespace error_code

#endif
