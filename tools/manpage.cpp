// pavo-manpage TEMPLATE OUTPUT: the manual page with its lists made from
// the tables they describe, so that the page cannot drift from the program.
// A line of the template that is one of these names becomes that list:
//   @HACK_OPTION_SYNOPSIS@  the hack options in the synopsis
//   @HACK_OPTIONS@          a paragraph for each hack option
//   @PROFILE_KEYS@          a paragraph for each profile key
// pavo-manpage --list prints every option and key the page must show, one a
// line, for the test that reads the rendered page.
#include "settings/hackoptions.h"
#include "settings/profilekeys.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using enum HackOptionKind;

// Text as roff shows it: hyphens as minus signs (options are typed so), a
// backslash as itself, and no line that roff would take for a request.
std::string Roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '-')
            out += "\\-";
        else if (c == '\\')
            out += "\\e";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Sentences as roff source: one a line, so that roff spaces them as sentences.
std::string Paragraph(std::string_view text) {
    std::string out, sentence;
    for (size_t i = 0; i < text.size(); ++i) {
        sentence += text[i];
        const bool ends = text[i] == '.' && i + 1 < text.size() && text[i + 1] == ' ';
        if (ends || i + 1 == text.size()) {
            out += Roff(sentence) + "\n";
            sentence.clear();
            if (ends) ++i;
        }
    }
    return out;
}

std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string Synopsis() {
    std::string out;
    for (const HackOption& o : HackOptionTable()) {
        const std::string name = Roff(std::string(o.kind == Switch ? "-[no-]" : "-") + o.name);
        if (o.value)
            out += ".RB [ " + name + "\n.IR " + o.value + " ]\n";
        else
            out += ".RB [ " + name + " ]\n";
    }
    return out;
}

std::string Options() {
    std::string out;
    for (const HackOption& o : HackOptionTable()) {
        const std::string name = Roff(std::string("-") + o.name);
        out += ".TP\n";
        if (o.kind == Switch)
            out += ".BR " + name + " \", \" " + Roff(std::string("-no-") + o.name) + "\n";
        else if (o.value)
            out += ".BI " + name + " \" " + o.value + "\"\n";
        else
            out += ".B " + name + "\n";
        std::string text = Capitalised(o.summary);
        if (o.kind == Count || o.kind == Real) text += ", " + HackOptionRangeText(o);
        if (o.kind == Switch) text += ", or not";
        if (o.section) text += std::string(" (") + o.section + " " + o.key + ")";
        text += ".";
        if (o.manual) text += std::string(" ") + o.manual;
        out += Paragraph(text);
    }
    return out;
}

std::string Keys() {
    std::string out;
    for (const ProfileKey& k : ProfileKeyTable()) {
        out += ".TP\n";
        const std::string key = std::string("[") + k.section + "] " + k.key;
        if (k.through)
            out += ".BR \"" + Roff(key) + "\" \" ... \" " + Roff(k.through) + "\n";
        else
            out += ".B " + Roff(key) + "\n";
        out += Paragraph(k.meaning);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const HackOption& o : HackOptionTable())
            std::printf("-%s\n", o.name);
        for (const ProfileKey& k : ProfileKeyTable()) {
            std::printf("[%s] %s\n", k.section, k.key);
            if (k.through) std::printf("%s\n", k.through);
        }
        return 0;
    }
    if (argc != 3) {
        std::fputs("usage: pavo-manpage TEMPLATE OUTPUT | --list\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "pavo-manpage: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream page;
    for (std::string line; std::getline(in, line);) {
        if (line == "@HACK_OPTION_SYNOPSIS@")
            page << Synopsis();
        else if (line == "@HACK_OPTIONS@")
            page << Options();
        else if (line == "@PROFILE_KEYS@")
            page << Keys();
        else
            page << line << "\n";
    }
    // Written whole or not at all: a half page is never installed.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    std::ofstream out(temporary, std::ios::trunc);
    out << page.str();
    out.close();
    if (!out || std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "pavo-manpage: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
