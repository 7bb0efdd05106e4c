#include <misc/qvSceneCheck.h>

#include <Inventor/SbString.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoLists.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoOutputData.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/misc/SoBase.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool isHexDigit(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The characters the reader copies while it reads a real number.
bool isNumberChar(unsigned char c)
{
    return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

std::string quoted(const std::string &s)
{
    return "\"" + s + "\"";
}

// The node and engine types the scene library knows now, under the names a
// file may give them (with and without the "So" prefix).
class KnownTypes {
  public:
    KnownTypes()
    {
        SoTypeList all;
        SoType::getAllDerivedFrom(SoFieldContainer::getClassTypeId(), all);
        for (int i = 0; i < all.getLength(); ++i) {
            const std::string name = all[i].getName().getString();
            types[name] = all[i];
            if (name.compare(0, 2, "So") == 0)
                types.emplace(name.substr(2), all[i]);
            else
                types.emplace("So" + name, all[i]);
        }
    }

    // The type of that name, or the bad type. Never asks the reader to
    // load a library for an unknown name.
    SoType find(const std::string &name) const
    {
        auto found = types.find(name);
        return found != types.end() ? found->second : SoType::badType();
    }

  private:
    std::map<std::string, SoType> types;
};

// Whether field is an input (and no output) of the engine type: made from
// an instance of the type once per type.
bool isEngineInput(SoType type, const std::string &field)
{
    if (type.isBad() || !type.isDerivedFrom(SoEngine::getClassTypeId()) || !type.canCreateInstance())
        return false;
    struct Names {
        std::set<std::string> inputs, outputs;
    };
    static std::map<std::string, Names> known;
    const std::string key = type.getName().getString();
    auto found = known.find(key);
    if (found == known.end()) {
        Names names;
        SoEngine *engine = (SoEngine *)type.createInstance();
        if (engine != nullptr) {
            engine->ref();
            if (const SoFieldData *inputs = engine->getFieldData())
                for (int i = 0; i < inputs->getNumFields(); ++i)
                    names.inputs.insert(inputs->getFieldName(i).getString());
            if (const SoEngineOutputData *outputs = engine->getOutputData())
                for (int i = 0; i < outputs->getNumOutputs(); ++i)
                    names.outputs.insert(outputs->getOutputName(i).getString());
            engine->unref();
        }
        found = known.emplace(key, names).first;
    }
    return found->second.inputs.count(field) != 0 && found->second.outputs.count(field) == 0;
}

// Library nodes that build and connect engines of their own.
bool runsEngines(const std::string &type)
{
    static const char *const names[] = {"Rotor", "Blinker", "Pendulum", "Shuttle"};
    for (const char *name : names)
        if (type == name || type == std::string("So") + name)
            return true;
    return false;
}

// The text after the header line, token by token, with the structure the
// checks need: nesting, type names before braces, DEF names, connections
// and the three numbers that size an inline image.
class TextScanner {
  public:
    // A file a File node names, and the line that names it.
    struct Include {
        std::string name;
        int line;
    };

    // quoteBlind: quotes are taken for mere characters, so that the text
    // between them is checked as the reader reads it where it expects no
    // string. included: a file the reader opens itself (for a File node),
    // where it copies whole words into its integer buffer.
    TextScanner(const char *data, size_t size, size_t start, bool quoteBlind, bool included,
                std::vector<Include> *includes)
        : data(data), size(size), pos(start), line(2), quoteBlind(quoteBlind), included(included),
          includes(includes)
    {
    }

    qvSceneCheck::Verdict run();

  private:
    enum Kind { NAME, NUMBER, STRING, PUNCT, END };
    struct Token {
        Kind kind = END;
        std::string text;
        int line = 0;
    };

    bool next(Token &token); // false when the file is refused
    bool refuse(int at, const std::string &reason);
    void needProbe(const std::string &reason);
    bool checkImage(const Token &count);
    bool handleName(const Token &token);

    const char *data;
    size_t size;
    size_t pos;
    int line;
    bool quoteBlind;
    bool included;
    std::vector<Include> *includes;
    qvSceneCheck::Verdict verdict;
    KnownTypes types;

    // Structure.
    struct Frame {
        std::string type;
        bool connectionSource;
    };
    std::vector<Frame> frames;
    int depth = 0;
    std::map<std::string, std::string> defTypes; // DEF name -> type
    Token previous;                              // the token before this one
    bool afterDef = false, afterUse = false;     // the next token names a node
    std::string defName;                         // DEF name waiting for its type
    bool connecting = false;                     // after "=": the source comes
    bool useInConnection = false;                // "= USE": its name comes
    std::string sourceType;                      // the source, when its ".field" comes
    enum { NO_SOURCE, WANT_DOT, WANT_FIELD } sourceState = NO_SOURCE;
    int imageNumbers = -1; // numbers of an image size seen after "image"; -1: none
    long long image[3] = {0, 0, 0};
    int imageLine = 0;
};

bool TextScanner::refuse(int at, const std::string &reason)
{
    verdict.refused = true;
    verdict.line = at;
    verdict.reason = reason;
    return false;
}

void TextScanner::needProbe(const std::string &reason)
{
    if (verdict.probeReason.empty())
        verdict.probeReason = reason;
}

bool TextScanner::next(Token &token)
{
    for (;;) {
        while (pos < size && isSpace((unsigned char)data[pos])) {
            if (data[pos] == '\n')
                ++line;
            ++pos;
        }
        if (pos >= size) {
            token.kind = END;
            token.text.clear();
            token.line = line;
            return true;
        }
        if (data[pos] != '#')
            break;
        while (pos < size && data[pos] != '\n')
            ++pos;
    }
    token.line = line;
    const unsigned char c = (unsigned char)data[pos];
    const size_t start = pos;
    if (c == '\0')
        return refuse(line, "a NUL byte: a scene file in text form holds none");
    if (included && (c != '"' || quoteBlind)) {
        // Reading an integer from a file, the reader copies everything up
        // to a blank, a comma or a closing bracket.
        size_t end = pos;
        while (end < size && !isSpace((unsigned char)data[end]) && data[end] != ',' && data[end] != ']' &&
               data[end] != '}')
            ++end;
        if (end - pos > qvSceneCheck::kMaxIncludedWordLength)
            return refuse(line, "a word of " + std::to_string(end - pos) +
                                    " characters (in a file a File node names, the scene reader takes at most " +
                                    std::to_string(qvSceneCheck::kMaxIncludedWordLength) + ")");
    }
    if (c == '"' && quoteBlind) {
        ++pos;
        token.kind = PUNCT;
        token.text = "\"";
        return true;
    }
    if (c == '"') {
        token.text.clear();
        ++pos;
        while (pos < size && data[pos] != '"') {
            if (data[pos] == '\\' && pos + 1 < size)
                ++pos;
            if (data[pos] == '\n')
                ++line;
            token.text += data[pos];
            ++pos;
        }
        if (pos < size)
            ++pos;
        token.kind = STRING;
        return true;
    }
    if (isNameStart(c)) {
        while (pos < size && isNameChar((unsigned char)data[pos]))
            ++pos;
        token.kind = NAME;
        token.text.assign(data + start, pos - start);
        if (pos - start > qvSceneCheck::kMaxNameLength)
            return refuse(token.line, "a name of " + std::to_string(pos - start) +
                                          " characters (the scene reader takes at most " +
                                          std::to_string(qvSceneCheck::kMaxNameLength) + ")");
        return true;
    }
    // A dot before a name joins a connection to its source's field.
    const bool fieldDot = c == '.' && pos + 1 < size && isNameStart((unsigned char)data[pos + 1]);
    if (!fieldDot && (isDigit(c) || c == '+' || c == '-' || c == '.')) {
        size_t digits = pos;
        if (c == '+' || c == '-')
            ++digits;
        if (digits + 1 < size && data[digits] == '0' && (data[digits + 1] == 'x' || data[digits + 1] == 'X')) {
            pos = digits + 2;
            while (pos < size && isHexDigit((unsigned char)data[pos]))
                ++pos;
        } else {
            while (pos < size && isNumberChar((unsigned char)data[pos]) &&
                   !(data[pos] == '.' && pos + 1 < size && isNameStart((unsigned char)data[pos + 1])))
                ++pos;
        }
        token.kind = NUMBER;
        token.text.assign(data + start, pos - start);
        if (pos - start > qvSceneCheck::kMaxNumberLength)
            return refuse(token.line, "a number of " + std::to_string(pos - start) +
                                          " characters (the scene reader takes at most " +
                                          std::to_string(qvSceneCheck::kMaxNumberLength) + ")");
        return true;
    }
    ++pos;
    token.kind = PUNCT;
    token.text.assign(1, (char)c);
    return true;
}

// The image size "width height components" after "image": the reader
// takes width and height as short integers and allocates the pixels
// before it reads them.
bool TextScanner::checkImage(const Token &number)
{
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(number.text.c_str(), &end, 0);
    if (end == number.text.c_str() || *end != '\0' || errno == ERANGE) {
        imageNumbers = -1; // not an image size
        return true;
    }
    image[imageNumbers++] = value;
    if (imageNumbers < 3)
        return true;
    imageNumbers = -1;
    const long long width = image[0], height = image[1], components = image[2];
    const std::string described = std::to_string(width) + " x " + std::to_string(height) + " pixels of " +
                                  std::to_string(components) + " components";
    if (width < 0 || height < 0 || width > 32767 || height > 32767 || components < 0 || components > 4)
        return refuse(imageLine, "an image of " + described + " (the scene reader takes 0 to 32767 pixels a side "
                                                         "and 0 to 4 components)");
    // Every pixel takes at least a digit and a blank.
    const long long pixels = width * height;
    const long long room = (long long)(size - pos) / 2 + 1;
    if (components > 0 && pixels > room)
        return refuse(imageLine, "an image of " + described + ", more than the rest of the file holds");
    return true;
}

bool TextScanner::handleName(const Token &token)
{
    if (afterUse) {
        afterUse = false;
        if (useInConnection) {
            useInConnection = false;
            auto found = defTypes.find(token.text);
            sourceType = found != defTypes.end() ? found->second : "";
            sourceState = WANT_DOT;
        }
        return true;
    }
    if (afterDef) {
        afterDef = false;
        defName = token.text;
        return true;
    }
    if (sourceState == WANT_FIELD) {
        sourceState = NO_SOURCE;
        if (isEngineInput(types.find(sourceType), token.text))
            return refuse(token.line, "a field connected from " + quoted(token.text) +
                                          ", an input of the engine " + sourceType +
                                          " (a connection takes an engine's output)");
        return true;
    }
    if (token.text == "USE") {
        afterUse = true;
        useInConnection = connecting;
        connecting = false;
        return true;
    }
    if (token.text == "DEF") {
        afterDef = true;
        return true;
    }
    if (token.text == "image") {
        imageNumbers = 0;
        imageLine = token.line;
    }
    return true;
}

qvSceneCheck::Verdict TextScanner::run()
{
    Token token;
    while (next(token)) {
        // A name must follow USE (the reader crashes at the end of the
        // input), and may follow DEF; "+<n>" names are the writer's own.
        const bool plusName = token.kind == NUMBER && token.text.size() > 1 && token.text[0] == '+' &&
                              isDigit((unsigned char)token.text[1]);
        if (afterUse && token.kind != NAME && !plusName)
            return refuse(previous.line, "\"USE\" without the name of a node"), verdict;
        if (token.kind == END)
            break;
        if (imageNumbers >= 0 && token.kind != NUMBER)
            imageNumbers = -1;

        switch (token.kind) {
        case NAME:
            if (!handleName(token))
                return verdict;
            break;
        case NUMBER:
            if (plusName && (afterUse || afterDef)) {
                // "+0", the writer's name for a node used twice.
                Token name = token;
                name.kind = NAME;
                handleName(name);
                break;
            }
            if (imageNumbers >= 0 && !checkImage(token))
                return verdict;
            sourceState = NO_SOURCE;
            break;
        case STRING:
            sourceState = NO_SOURCE;
            if (includes != nullptr && !frames.empty() &&
                (frames.back().type == "File" || frames.back().type == "SoFile") && previous.kind == NAME &&
                previous.text == "name")
                includes->push_back({token.text, token.line});
            break;
        case PUNCT: {
            const char c = token.text[0];
            if (c == '{' || c == '[' || c == '(') {
                if (++depth > qvSceneCheck::kMaxNesting)
                    return refuse(token.line, "more than " + std::to_string(qvSceneCheck::kMaxNesting) +
                                                  " levels of nesting (the scene reader runs out of stack)"),
                           verdict;
            } else if (c == '}' || c == ']' || c == ')') {
                depth = depth > 0 ? depth - 1 : 0;
            }
            if (c == '{') {
                const std::string type = previous.kind == NAME ? previous.text : "";
                if (!defName.empty() && !type.empty())
                    defTypes[defName] = type;
                defName.clear();
                frames.push_back({type, connecting});
                connecting = false;
                if (!type.empty()) {
                    const SoType known = types.find(type);
                    if (known.isBad())
                        needProbe("it names a type the scene reader does not know (" + type + ")");
                    else if (type == "File" || type == "SoFile")
                        needProbe("it includes other files (File nodes)");
                    else if (runsEngines(type))
                        needProbe("it has nodes that run engines (" + type + ")");
                }
                sourceState = NO_SOURCE;
            } else if (c == '}') {
                sourceState = NO_SOURCE;
                if (!frames.empty()) {
                    if (frames.back().connectionSource) {
                        sourceType = frames.back().type;
                        sourceState = WANT_DOT;
                    }
                    frames.pop_back();
                }
            } else if (c == '.' && sourceState == WANT_DOT) {
                sourceState = WANT_FIELD;
            } else if (c == '=') {
                connecting = true;
                needProbe("it connects fields (engines)");
                sourceState = NO_SOURCE;
            } else {
                sourceState = NO_SOURCE;
            }
            break;
        }
        case END:
            break;
        }
        // "= DEF name Type {" keeps the connection open until the brace.
        if (connecting && token.kind != PUNCT && !(token.kind == NAME && token.text != "USE"))
            connecting = false;
        previous = token;
    }
    return verdict;
}

bool startsWith(const char *data, size_t size, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    return size >= n && std::memcmp(data, prefix, n) == 0;
}

std::string directoryOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return path.substr(0, slash == 0 ? 1 : slash);
}

// Where the reader finds an included file: beside the file that names it
// (whose directory the scene reader puts first), then along the search
// path. Empty when it is nowhere.
std::string findIncluded(const std::string &name, const std::string &directory)
{
    std::vector<std::string> candidates;
    if (!name.empty() && name[0] == '/') {
        candidates.push_back(name);
    } else {
        if (!directory.empty())
            candidates.push_back(directory + "/" + name);
        const SbStringList &dirs = SoInput::getDirectories();
        for (int i = 0; i < dirs.getLength(); ++i)
            candidates.push_back(std::string(dirs[i]->getString()) + "/" + name);
    }
    for (const std::string &path : candidates) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return path;
    }
    return "";
}

qvSceneCheck::Verdict checkScene(const char *data, size_t size, const std::string &directory, bool included,
                                 int depth);

// The files the File nodes name, checked as the reader reads them.
void checkIncludes(const std::vector<TextScanner::Include> &includes, const std::string &directory, int depth,
                   qvSceneCheck::Verdict &verdict)
{
    for (const TextScanner::Include &include : includes) {
        const std::string path = findIncluded(include.name, directory);
        if (path.empty())
            continue; // the reader says it cannot open it
        if (depth >= 8)
            return; // deeper files are left to the probe read
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() > ((size_t)1 << 30))
            continue;
        const qvSceneCheck::Verdict inner = checkScene(bytes.data(), bytes.size(), directoryOf(path), true, depth + 1);
        if (inner.refused) {
            verdict.refused = true;
            verdict.line = include.line;
            verdict.reason = "the included file " + quoted(include.name) + ": " +
                             (inner.line > 0 ? "line " + std::to_string(inner.line) + ": " : "") + inner.reason;
            return;
        }
    }
}

qvSceneCheck::Verdict checkScene(const char *data, size_t size, const std::string &directory, bool included,
                                 int depth)
{
    qvSceneCheck::Verdict verdict;
    auto refuse = [&](int line, const std::string &reason) {
        verdict.refused = true;
        verdict.line = line;
        verdict.reason = reason;
        return verdict;
    };
    if (size == 0)
        return refuse(0, "it is empty");
    if (startsWith(data, size, "\x1f\x8b"))
        return refuse(0, "it is compressed with gzip: uncompress it first (gunzip)");
    if (!startsWith(data, size, "#Inventor") && !startsWith(data, size, "#VRML"))
        return refuse(0, "it is not an Inventor scene file: it does not begin with a header such as "
                         "\"#Inventor V2.1 ascii\"");

    const char *newline = (const char *)std::memchr(data, '\n', size);
    const size_t headerLength = newline != nullptr ? (size_t)(newline - data) : size;
    if (headerLength > qvSceneCheck::kMaxHeaderLength)
        return refuse(1, "the first line is " + std::to_string(headerLength) +
                             " characters long (the scene reader takes at most " +
                             std::to_string(qvSceneCheck::kMaxHeaderLength) + ")");
    const std::string header(data, headerLength);
    if (header.find('\0') != std::string::npos)
        return refuse(1, "a NUL byte in the header");
    SbBool binary = FALSE;
    float version = 0.0f;
    SoDBHeaderCB *pre = nullptr, *post = nullptr;
    void *userData = nullptr;
    if (!SoDB::getHeaderData(SbString(header.c_str()), binary, version, pre, post, userData, TRUE))
        return refuse(1, quoted(header) + " is not a header the scene reader knows");
    verdict.binary = binary;

    const size_t start = newline != nullptr ? headerLength + 1 : size;
    if (binary) {
        // The first thing after the header is a name: its length as a
        // 32-bit word, then its characters. The reader allocates and
        // reads what the word claims.
        const size_t rest = size - start;
        if (rest > 0) {
            if (rest < 4)
                return refuse(2, "a malformed binary header: the data after it ends within 4 bytes");
            const unsigned char *word = (const unsigned char *)data + start;
            const uint32_t length = (uint32_t)word[0] << 24 | (uint32_t)word[1] << 16 | (uint32_t)word[2] << 8 | word[3];
            if (length == 0 || length > qvSceneCheck::kMaxNameLength || length > rest - 4)
                return refuse(2, "a malformed binary header: the first name claims " + std::to_string(length) +
                                     " bytes, and " + std::to_string(rest - 4) + " follow");
            for (uint32_t i = 0; i < length; ++i)
                if (!isNameChar(word[4 + i]))
                    return refuse(2, "a malformed binary header: the first name is not a name");
        }
        verdict.probeReason = "it is in binary form";
        return verdict;
    }
    // The reader takes a quote for the start of a string only where it
    // expects one; elsewhere the text after it is read as names and
    // numbers. What the check finds there asks for a probe read.
    std::vector<TextScanner::Include> includes;
    qvSceneCheck::Verdict text = TextScanner(data, size, start, false, included, &includes).run();
    if (text.refused)
        return text;
    checkIncludes(includes, directory, depth, text);
    if (text.refused || !text.probeReason.empty())
        return text;
    const qvSceneCheck::Verdict blind = TextScanner(data, size, start, true, included, nullptr).run();
    if (blind.refused)
        text.probeReason = "its quoted text, read as names and numbers, holds " + blind.reason + " on line " +
                           std::to_string(blind.line);
    else
        text.probeReason = blind.probeReason;
    return text;
}

} // namespace

qvSceneCheck::Verdict qvSceneCheck::check(const char *data, size_t size)
{
    return checkScene(data, size, "", false, 0);
}

qvSceneCheck::Verdict qvSceneCheck::check(const char *data, size_t size, const std::string &directory)
{
    return checkScene(data, size, directory, false, 0);
}
