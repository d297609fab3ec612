// Formatting of the step counter and the transmit status line.
#include "engine/display_text.h"

#include <string_view>

#include "engine/string_table.h"

namespace ferd {

std::string StepText(int step, int total) {
    return std::to_string(step) + "/" + std::to_string(total);
}

std::string TransmitText(std::int64_t acknowledged, std::int64_t total) {
    // The table's text is a format with two %d; fill them in order without a printf call.
    const std::string_view format = LoadString(TextId::DataTransmit);
    const std::string values[] = {std::to_string(acknowledged), std::to_string(total)};
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.substr(i, 2) == "%d" && next < 2) {
            text += values[next++];
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

}  // namespace ferd
