// Frame lists, read from the command line's text into spans.
#include "output/frame_list.h"

#include "output/output.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// One span as it was written, for the messages.
struct WrittenSpan {
    FrameSpan span;
    std::string text;
};

// A frame's number as written, in decimal (a leading 0 is no octal); any
// number of more than 10 digits is taken as LLONG_MAX, beyond every capture.
long long frameNumber(const std::string& digits)
{
    // For all zeros the search gives npos, so the minimum keeps the last digit: "000" is read as
    // "0". The digits must not be empty, or size() - 1 would wrap round.
    size_t start = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    // Ten digits always fit a long long, so std::stoll cannot throw out of range here.
    return digits.size() - start > 10 ? LLONG_MAX : std::stoll(digits.substr(start));
}

}  // namespace

bool readFrameList(const std::string& text, int frames, FrameList* list, std::string* fault)
{
    static const std::regex form(R"(([0-9]+)(-([0-9]+)?)?)");
    const std::string in = ", in '" + shownText(text) + "'";
    std::vector<WrittenSpan> spans;
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        std::smatch m;
        if (!std::regex_match(item, m, form)) {
            *fault = "expected frames as A, A-B or A-, or a list of them (0-99,200-299), not '" +
                     shownText(text) + "'";
            return false;
        }
        // Group 2 tells "5" from "5-": without a dash the last frame is the first, while a dash
        // alone leaves lastText empty, which means up to the capture's end.
        std::string firstText = m[1].str(), lastText = m[2].matched ? m[3].str() : firstText;
        long long first = frameNumber(firstText);
        long long last = lastText.empty() ? frames - 1LL : frameNumber(lastText);
        // Both ends are checked as long long, before the casts to int below could cut them short.
        for (const auto& [index, written] :
             {std::make_pair(first, firstText), std::make_pair(last, lastText)})
            if (index >= frames) {
                *fault =
                    "frame " + written + " is beyond the capture's last, " + std::to_string(frames - 1) + in;
                return false;
            }
        if (last < first) {
            *fault = item + " ends before it starts" + in;
            return false;
        }
        spans.push_back({{int(first), int(last)}, item});
        if (comma == std::string::npos)
            break;
        // After a trailing comma the next item is empty, which the form refuses.
        at = comma + 1;
    }

    std::stable_sort(spans.begin(), spans.end(),
                     [](const WrittenSpan& a, const WrittenSpan& b) { return a.span.first < b.span.first; });
    // In order of first frames, comparing neighbours is enough: 0-4, 3-5 fails as 3 <= 4.
    for (size_t i = 1; i < spans.size(); i++)
        if (spans[i].span.first <= spans[i - 1].span.last) {
            *fault = spans[i - 1].text + " and " + spans[i].text + " overlap" + in;
            return false;
        }
    // The caller's list is changed only once the whole text has passed.
    list->clear();
    for (const WrittenSpan& s : spans)
        list->push_back(s.span);
    return true;
}

long long framesIn(const FrameList& list)
{
    long long count = 0;
    for (const FrameSpan& span : list)
        count += span.last - span.first + 1LL;
    return count;
}

bool inFrameList(const FrameList& list, int index)
{
    // Only the last span starting at or before index can hold it. In 0-4, 10-14, index 7 finds
    // 10-14 as after, and the span before ends at 4, so it is not listed.
    auto after = std::upper_bound(list.begin(), list.end(), index,
                                  [](int i, const FrameSpan& span) { return i < span.first; });
    return after != list.begin() && index <= std::prev(after)->last;
}
