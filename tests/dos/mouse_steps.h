// The steps of mouse_steps.txt, for the tests that give them to the mouse's
// program on the host's terminal and in DOSBox: each pointer event and the
// line the program writes for it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mouse_steps {

struct Step {
    enum Kind { move, press, release } kind;
    int column = 0, row = 0; // of a move, 0-based
    int button = 0;          // of a press or a release: the PC's bit, 1 left, 2 right, 4 middle
    std::string line;        // what the program writes for it
};

// The steps of the file at `path`; none when it cannot be read or a line
// is not a step.
inline std::vector<Step> read(const std::string& path) {
    std::ifstream in(path);
    std::vector<Step> steps;
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#') continue;
        const size_t bar = text.find('|');
        if (bar == std::string::npos || bar + 2 > text.size()) return {};
        std::istringstream words(text.substr(0, bar));
        std::string word;
        words >> word;
        Step step;
        if (word == "move") {
            step.kind = Step::move;
            if (!(words >> step.column >> step.row)) return {};
        } else if (word == "press" || word == "release") {
            step.kind = word == "press" ? Step::press : Step::release;
            words >> word;
            step.button = word == "left" ? 1 : word == "right" ? 2 : word == "middle" ? 4 : 0;
            if (step.button == 0) return {};
        } else {
            return {};
        }
        step.line = text.substr(bar + 2);
        steps.push_back(step);
    }
    return steps;
}

} // namespace mouse_steps
