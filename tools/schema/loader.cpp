// SPDX-License-Identifier: MIT
#include "loader.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "parser.hpp"

namespace tlv::schema {

namespace fs = std::filesystem;

// Reads a schema file and its imports depth first, parsing each file and then resolving its
// imports before the file itself is appended to the schema. load() reads the main file and hands
// it to Loader::add(), which calls resolve() for each import, which calls add() again for a file
// not met before. A map of states keyed by normalised path makes a second import share the first
// result and exposes cycles. Limits on depth and on the number of files bound the recursion.
bool read_file(const std::string &path, std::string *text) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return !in.bad();
}

namespace {

// Removes a final ".tlv" only when something precedes it: "dir/point.tlv" gives "point", while a
// file called just ".tlv" keeps its name.
std::string stem_of(const std::string &path) {
    std::string name = fs::path(path).filename().string();
    const std::string ext = ".tlv";
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        name.erase(name.size() - ext.size());
    return name;
}

class Loader {
public:
    Loader(const std::vector<std::string> &dirs, const FileReader &reader, Schema &out,
           Diagnostics &d)
        : dirs_(dirs), reader_(reader), out_(out), diagnostics_(d) {}

    // The file at `path` (already read into `text`), its imports first.
    const SchemaFile *add(const std::string &path, const std::string &text) {
        // Normalising is purely textual, so "a/../b.tlv" and "b.tlv" share a key, but links are
        // not followed.
        const std::string key = fs::path(path).lexically_normal().string();
        ++started_;
        auto file = std::make_unique<SchemaFile>();
        SchemaFile *f = file.get();
        f->stem = stem_of(path);
        // Must be set before the imports are resolved, or a file that imports itself through
        // others would be loaded again instead of reported as a cycle.
        state_[key] = State::loading;
        parse(path, text, *f, diagnostics_);
        for (Import &imp : f->imports) imp.file = resolve(path, imp);
        state_[key] = State::done;
        loaded_[key] = f;
        // Appended after its imports, which gives the order imports first, main file last. Moving
        // the unique_ptr leaves `f` valid.
        out_.files.push_back(std::move(file));
        return f;
    }

private:
    enum class State { loading, done };
    // Bounds the recursion whatever the paths (a directory that contains
    // itself through a link gives new paths to the same file forever).
    static constexpr int kMaxImportDepth = 64;
    static constexpr size_t kMaxFiles = 256;

    const SchemaFile *resolve(const std::string &from, const Import &imp) {
        if (started_ >= kMaxFiles) {
            diagnostics_.error(imp.where, "more than " + std::to_string(kMaxFiles) +
                                              " schema files imported");
            return nullptr;
        }
        if (depth_ >= kMaxImportDepth) {
            diagnostics_.error(imp.where, "imports nested deeper than " +
                                              std::to_string(kMaxImportDepth) + " files");
            return nullptr;
        }
        std::vector<std::string> candidates;
        // The directory of the importing file comes first. An absolute import path replaces the
        // directory it is joined to.
        candidates.push_back((fs::path(from).parent_path() / imp.path).string());
        for (const std::string &dir : dirs_) candidates.push_back((fs::path(dir) / imp.path).string());
        for (const std::string &c : candidates) {
            const std::string key = fs::path(c).lexically_normal().string();
            // The state is looked up before reading, so a file already loaded under this path is
            // reused without calling the reader.
            auto s = state_.find(key);
            if (s != state_.end()) {
                if (s->second == State::loading) {
                    diagnostics_.error(imp.where, "import cycle: '" + imp.path +
                                                      "' imports this file again");
                    return nullptr;
                }
                return loaded_[key];
            }
            std::string text;
            // A failed read only moves on to the next candidate; the error comes after all have
            // failed.
            if (reader_(c, &text)) {
                ++depth_;
                const SchemaFile *f = add(c, text);
                --depth_;
                return f;
            }
        }
        diagnostics_.error(imp.where, "cannot read imported file '" + imp.path + "'");
        out_.unreadable_import = true;
        return nullptr;
    }

    const std::vector<std::string> &dirs_;
    const FileReader &reader_;
    Schema &out_;
    Diagnostics &diagnostics_;
    std::map<std::string, State> state_;
    std::map<std::string, const SchemaFile *> loaded_;
    int depth_ = 0;
    size_t started_ = 0;
};

}  // namespace

// False means only that the main file was unreadable, and nothing is reported here for it. Failed
// imports and syntax errors still return true, so callers must look at `diagnostics` and
// `unreadable_import` too.
bool load(const std::string &path, const std::vector<std::string> &include_dirs,
          const FileReader &reader, Schema &out, Diagnostics &diagnostics) {
    std::string text;
    if (!reader(path, &text)) return false;
    Loader loader(include_dirs, reader, out, diagnostics);
    out.main = loader.add(path, text);
    return true;
}

}  // namespace tlv::schema
