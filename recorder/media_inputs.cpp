#include "media_inputs.h"

#include "file_source.h"
#include "screen_source.h"
#include "test_pattern_source.h"

bool OpenMediaInput(const RecorderOptions& options, MediaInput& input, std::string* error) {
    switch (options.source) {
    case SourceKind::kTestPattern:
        input = OpenTestPattern(options);
        return true;
    case SourceKind::kFile:
        return OpenMediaFile(options, input, error);
    case SourceKind::kScreen:
        return OpenScreen(options, input, error);
    }
    *error = "unknown source";
    return false;
}
