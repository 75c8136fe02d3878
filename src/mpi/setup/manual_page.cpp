/*
 * Builds the whole page as one roff string, section by section, from the option, preset and
 * example tables. The requests and font changes are literals written here, while text from the
 * tables goes through roffText, and a new string must do so too or its backslashes and leading
 * dots would act as roff. Roff knows a request by its place at the start of a line, so each piece
 * ends its line before the next begins.
 */
#include "mpi/setup/manual_page.h"

#include "mpi/setup/build_facts.h"
#include "mpi/setup/problem_presets.h"
#include "mpi/setup/option_table.h"

std::string roffText(std::string_view text) {
    std::string roff;
    for (std::size_t n = 0; n < text.size(); ++n) {
        const bool lineStart = n == 0 || text[n - 1] == '\n';
        // The zero-width \& hides a leading dot or quote, which roff would take for a request: ".5
        // s" becomes "\&.5 s".
        if (lineStart && (text[n] == '.' || text[n] == '\'')) roff += "\\&";
        roff += text[n] == '\\' ? "\\e" : text[n] == '-' ? "\\-" : std::string(1, text[n]);
    }
    return roff;
}

namespace {

// The font changes stay outside roffText, which would turn their backslashes into printed ones:
// --grid gives "\fB\-\-grid\fR \fIIxJxK\fR".
std::string optionTag(const OptionDescription& option) {
    std::string tag;
    if (!option.shortName.empty()) tag += "\\fB" + roffText(option.shortName) + "\\fR, ";
    tag += "\\fB" + roffText(option.name) + "\\fR";
    if (!option.placeholder.empty()) tag += " \\fI" + roffText(option.placeholder) + "\\fR";
    return tag;
}

std::string optionsSection() {
    std::string text = ".SH OPTIONS\n";
    for (const OptionDescription& option : optionTable())
        text += ".TP\n" + optionTag(option) + "\n" + roffText(optionHelp(option)) + "\n";
    return text;
}

std::string presetsSection() {
    std::string text = ".SH PRESETS\n";
    for (const ProblemPreset& preset : problemPresets())
        text += ".TP\n.B " + roffText(preset.name) + "\n" + roffText(presetSummary(preset)) + "\n";
    return text + ".PP\n" + roffText(presetsNote) + "\n";
}

std::string examplesSection() {
    std::string text = ".SH EXAMPLES\n";
    // Between .nf and .fi roff does not fill lines, so a command keeps its own line.
    for (const UsageExample& example : usageExamples())
        text += ".PP\n" + roffText(example.purpose) + "\n.PP\n.RS\n.nf\n" + roffText(example.command) + "\n.fi\n.RE\n";
    return text;
}

}  // namespace

std::string manualPage() {
    return ".TH RELAXBENCH\\-MPI 1 \"\" \"relaxbench " + roffText(buildVersion) + "\" \"User Commands\"\n" +
           ".SH NAME\nrelaxbench\\-mpi \\- the relaxation sweeps on one grid across MPI ranks and their threads\n"
           ".SH SYNOPSIS\n.B mpirun\n.RI [ \"launcher options\" ]\n.B relaxbench\\-mpi\n.RI [ options ]\n"
           ".SH DESCRIPTION\n" +
           roffText(programSummary) + "\n" + optionsSection() + presetsSection() + examplesSection() +
           ".SH SEE ALSO\n.BR mpirun (1)\n";
}
