#include "assembler.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "core/tms9900_opcodes.h"

namespace {

constexpr int kMaxPasses = 16;     // layout passes before giving up on settling symbols
constexpr int kMaxCopyDepth = 16;  // COPY inside COPY, to stop a file copying itself
constexpr uint32_t kAddressSpace = 0x10000;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Hex4(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, ">%04X", static_cast<unsigned>(value & 0xFFFF));
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

size_t SkipBlanks(const std::string& text, size_t pos)
{
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    return pos;
}

// The operand field: from the first non-blank character up to the next blank
// outside quotes; what follows is the comment. Returns false for an
// unterminated quote.
bool OperandField(const std::string& rest, std::string* field)
{
    size_t start = SkipBlanks(rest, 0);
    char quote = 0;
    size_t end = start;
    for (; end < rest.size(); ++end) {
        char c = rest[end];
        if (quote) {
            if (c == quote)
                quote = 0;  // a doubled quote closes and reopens
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (IsBlank(c)) {
            break;
        }
    }
    *field = rest.substr(start, end - start);
    return quote == 0;
}

// Splits an operand field at the commas outside quotes and parentheses.
std::vector<std::string> SplitOperands(const std::string& field)
{
    std::vector<std::string> operands;
    if (field.empty())
        return operands;
    std::string current;
    char quote = 0;
    int depth = 0;
    for (char c : field) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            operands.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    operands.push_back(current);
    return operands;
}

// For "ADDR(Rn)" finds where the index part "(Rn)" starts; npos when the
// text is a plain address. "(A+B)" and "A*(B+C)" are plain addresses.
size_t IndexStart(const std::string& text)
{
    if (text.empty() || text.back() != ')')
        return std::string::npos;
    size_t groupStart = std::string::npos;
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'') {
            quote = c;
        } else if (c == '(') {
            if (depth++ == 0)
                groupStart = i;
        } else if (c == ')') {
            --depth;
        }
    }
    if (depth != 0 || groupStart == 0 || groupStart == std::string::npos)
        return std::string::npos;
    char before = text[groupStart - 1];
    if (before == '+' || before == '-' || before == '*' || before == '/')
        return std::string::npos;
    return groupStart;
}

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Trimmed(const char* mnemonic)
{
    std::string text(mnemonic);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// What the operands of an instruction look like.
enum class eShape {
    TwoGeneral,         // format 1: S, D
    Jump,               // format 2 jumps: target address
    CruBit,             // SBO SBZ TB: signed displacement
    GeneralRegister,    // formats 3 and 9: S, register
    CruTransfer,        // format 4: S, bit count 0..16 (0 and 16 both a word)
    Shift,              // format 5: register, count 0..15
    General,            // format 6: S
    None,               // format 7
    RegisterImmediate,  // format 8: register, word
    Immediate,          // LIMI LWPI: word
    Register,           // STST STWP: register
    Xop,                // S, operation number 0..15
};

const eShape kShapeOfFormat[10] = {
    eShape::None,  // no format 0
    eShape::TwoGeneral, eShape::Jump, eShape::GeneralRegister, eShape::CruTransfer,
    eShape::Shift, eShape::General, eShape::None, eShape::RegisterImmediate,
    eShape::GeneralRegister,
};

// Instructions whose operands differ from the rest of their format.
const struct {
    const char* mnemonic;
    eShape shape;
} kShapeExceptions[] = {
    {"SBO",  eShape::CruBit},
    {"SBZ",  eShape::CruBit},
    {"TB",   eShape::CruBit},
    {"LIMI", eShape::Immediate},
    {"LWPI", eShape::Immediate},
    {"STST", eShape::Register},
    {"STWP", eShape::Register},
    {"XOP",  eShape::Xop},
};

int OperandCount(eShape shape)
{
    switch (shape) {
    case eShape::None:
        return 0;
    case eShape::Jump: case eShape::CruBit: case eShape::General:
    case eShape::Immediate: case eShape::Register:
        return 1;
    default:
        return 2;
    }
}

eShape ShapeOf(const sOpcodeInfo& info)
{
    const std::string mnemonic = Trimmed(info.mnemonic);
    for (const auto& exception : kShapeExceptions)
        if (mnemonic == exception.mnemonic)
            return exception.shape;
    return info.format < 10 ? kShapeOfFormat[info.format] : eShape::None;
}

// Pseudo-instructions: another instruction with fixed operands.
const struct {
    const char* name;
    const char* instruction;
    const char* operands;
} kPseudos[] = {
    {"NOP", "JMP", "$+2"},
    {"RT",  "B",   "*R11"},
};

}  // namespace

struct cAssembler::sDirective {
    const char* name;
    void (cAssembler::*handler)(sStatement&);
    bool aligns;  // starts on an even address
};

const cAssembler::sDirective cAssembler::kDirectives[] = {
    {"AORG", &cAssembler::DoAorg, false},
    {"DORG", &cAssembler::DoDorg, false},
    {"BSS",  &cAssembler::DoBss,  false},
    {"BES",  &cAssembler::DoBes,  false},
    {"EQU",  &cAssembler::DoEqu,  false},
    {"DATA", &cAssembler::DoData, true},
    {"BYTE", &cAssembler::DoByte, false},
    {"TEXT", &cAssembler::DoText, false},
    {"EVEN", &cAssembler::DoEven, true},
    {"END",  &cAssembler::DoEnd,  false},
    {"COPY", &cAssembler::DoCopy, false},
    {"DEF",  &cAssembler::DoIgnored, false},
    {"REF",  &cAssembler::DoIgnored, false},
    {"IDT",  &cAssembler::DoIgnored, false},
    {"TITL", &cAssembler::DoIgnored, false},
    {"PAGE", &cAssembler::DoIgnored, false},
    {"LIST", &cAssembler::DoIgnored, false},
    {"UNL",  &cAssembler::DoIgnored, false},
};

bool ReadHostFile(const std::string& path, std::string* text)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return false;
    *text = content.str();
    return true;
}

cAssembler::cAssembler(AsmFileReader reader) : reader_(std::move(reader)) {}

bool cAssembler::Assemble(const std::string& path, const sAsmOptions& options, sAsmResult* result)
{
    *result = sAsmResult();
    files_.clear();
    symbols_.clear();
    for (int r = 0; r < 16; ++r) {
        sSymbol& reg = symbols_["R" + std::to_string(r)];
        reg.value = static_cast<uint16_t>(r);
        reg.known = true;
        reg.predefined = true;
    }
    base_ = options.base;

    const int mainFile = LoadFile(path);
    if (mainFile < 0) {
        result->errors.push_back(path + ": cannot read source file");
        return false;
    }
    // Each pass starts from the symbol values of the one before; the first
    // pass after which nothing moved has assembled with final values.
    for (pass_ = 1; pass_ <= kMaxPasses; ++pass_) {
        RunPass(mainFile);
        if (!changed_)
            break;
    }
    if (changed_)
        errors_.push_back(lastChange_);
    BuildResult(options, result);
    return result->ok();
}

int cAssembler::LoadFile(const std::string& path)
{
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].path == path)
            return static_cast<int>(i);
    std::string text;
    if (!reader_ || !reader_(path, &text))
        return -1;
    sSourceFile file;
    file.path = path;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        file.lines.push_back(line);
        start = end + 1;
    }
    files_.push_back(std::move(file));
    return static_cast<int>(files_.size() - 1);
}

void cAssembler::RunPass(int mainFile)
{
    changed_ = false;
    lastChange_.clear();
    errors_.clear();
    location_ = 0;
    statementLocation_ = 0;
    dummy_ = false;
    ended_ = false;
    copyDepth_ = 0;
    image_.assign(kAddressSpace, 0);
    used_.assign(kAddressSpace, false);
    listing_.clear();
    AssembleFile(mainFile, 0);
}

void cAssembler::AssembleFile(int file, int depth)
{
    copyDepth_ = depth;
    // COPY may load more files while this one runs, so index afresh each line.
    for (size_t i = 0; i < files_[file].lines.size() && !ended_; ++i)
        AssembleLine(file, static_cast<int>(i + 1));
}

void cAssembler::AssembleLine(int file, int line)
{
    const std::string text = files_[file].lines[line - 1];
    currentFile_ = file;
    currentLine_ = line;
    statementFault_ = false;
    listing_.push_back(sListLine{file, line, false, 0, {}});
    const size_t listIndex = listing_.size() - 1;
    currentList_ = listIndex;

    size_t first = SkipBlanks(text, 0);
    if (first == text.size() || text[0] == '*')
        return;  // blank or comment line

    sStatement statement;
    statement.file = file;
    statement.line = line;
    size_t pos = 0;
    if (!IsBlank(text[0])) {
        while (pos < text.size() && !IsBlank(text[pos]))
            ++pos;
        std::string label = text.substr(0, pos);
        if (IsSymbolName(label))
            statement.label = Upper(label);
        else
            Error("invalid label " + label);
    }
    pos = SkipBlanks(text, pos);
    size_t mnemonicEnd = pos;
    while (mnemonicEnd < text.size() && !IsBlank(text[mnemonicEnd]))
        ++mnemonicEnd;
    statement.mnemonic = Upper(text.substr(pos, mnemonicEnd - pos));
    statement.rest = text.substr(mnemonicEnd);

    statementLocation_ = static_cast<uint16_t>(location_);
    statement.labelValue = statementLocation_;
    bool listAddress = true;

    if (statement.mnemonic.empty()) {
        // a label on its own names the current location
    } else if (const sDirective* directive = FindDirective(statement.mnemonic)) {
        if (directive->aligns)
            Align();
        statementLocation_ = static_cast<uint16_t>(location_);
        statement.labelValue = statementLocation_;
        (this->*directive->handler)(statement);
        listAddress = directive->handler != &cAssembler::DoIgnored &&
                      directive->handler != &cAssembler::DoCopy &&
                      directive->handler != &cAssembler::DoEnd;
        currentFile_ = file;  // COPY ran other files in between
        currentLine_ = line;
        currentList_ = listIndex;
    } else {
        std::string mnemonic = statement.mnemonic;
        std::string operandText;
        bool pseudo = false;
        for (const auto& p : kPseudos) {
            if (mnemonic == p.name) {
                mnemonic = p.instruction;
                operandText = p.operands;
                pseudo = true;
            }
        }
        int index = mnemonic.size() <= 4 ? FindOpcode(mnemonic.c_str()) : -1;
        Align();
        statementLocation_ = static_cast<uint16_t>(location_);
        statement.labelValue = statementLocation_;
        if (index < 0) {
            Error("unknown mnemonic " + statement.mnemonic);
        } else if (pseudo) {
            Instruction(statement, index, SplitOperands(operandText));
        } else if (ShapeOf(OpcodeTable[index]) == eShape::None) {
            Instruction(statement, index, {});  // the rest of the line is comment
        } else {
            std::vector<std::string> operands;
            if (Operands(statement, &operands))
                Instruction(statement, index, operands);
        }
    }

    if (!statement.label.empty())
        DefineSymbol(statement.label, statement.labelValue, statement.labelKnown);
    sListLine& entry = listing_[listIndex];
    entry.hasAddress = listAddress;
    entry.address = statement.mnemonic == "EQU" ? statement.labelValue : statementLocation_;
}

const cAssembler::sDirective* cAssembler::FindDirective(const std::string& name)
{
    for (const sDirective& directive : kDirectives)
        if (name == directive.name)
            return &directive;
    return nullptr;
}

void cAssembler::DefineSymbol(const std::string& name, uint16_t value, bool known)
{
    auto it = symbols_.find(name);
    if (it == symbols_.end()) {
        sSymbol symbol;
        symbol.value = value;
        symbol.known = known;
        symbol.pass = pass_;
        symbols_[name] = symbol;
        changed_ = true;
        lastChange_ = Where() + "value of " + name + " does not settle";
        return;
    }
    sSymbol& symbol = it->second;
    if (symbol.predefined) {
        Error("duplicate symbol " + name + " (a register name)");
        return;
    }
    if (symbol.pass == pass_) {
        Error("duplicate symbol " + name);
        return;
    }
    if (symbol.value != value || symbol.known != known) {
        changed_ = true;
        lastChange_ = Where() + "value of " + name + " does not settle";
    }
    symbol.value = value;
    symbol.known = known;
    symbol.pass = pass_;
}

std::string cAssembler::Where() const
{
    return files_[currentFile_].path + ":" + std::to_string(currentLine_) + ": ";
}

void cAssembler::Error(const std::string& message)
{
    errors_.push_back(Where() + message);
}

bool cAssembler::Operands(const sStatement& statement, std::vector<std::string>* operands)
{
    std::string field;
    if (!OperandField(statement.rest, &field)) {
        Error("unterminated string in " + field);
        return false;
    }
    *operands = SplitOperands(field);
    return true;
}

bool cAssembler::Value(const std::string& text, uint16_t* value, bool* known)
{
    sExpressionContext context;
    context.location = statementLocation_;
    context.lookup = [this](const std::string& name, uint16_t* v) {
        auto it = symbols_.find(name);
        if (it == symbols_.end())
            return eSymbolState::Undefined;
        if (!it->second.known)
            return eSymbolState::Unresolved;
        *v = it->second.value;
        return eSymbolState::Known;
    };
    sExpressionValue result;
    std::string error;
    *value = 0;
    if (known)
        *known = false;
    if (text.empty()) {
        Error("missing operand");
        return false;
    }
    if (!EvaluateExpression(text, context, &result, &error)) {
        Error(error);
        return false;
    }
    for (const std::string& name : result.undefined)
        Error("undefined symbol " + name);
    for (const std::string& name : result.unresolved)
        Error("unresolved symbol " + name);
    *value = result.value;
    if (known)
        *known = result.known;
    return true;
}

bool cAssembler::SignedValue(const std::string& text, const char* what, int low, int high, int* value)
{
    uint16_t raw = 0;
    bool known = false;
    *value = 0;
    if (!Value(text, &raw, &known))
        return false;
    if (!known)
        return true;  // reported already, or settled by a later pass
    const int asSigned = static_cast<int16_t>(raw);
    if (raw >= low && raw <= high) {
        *value = raw;
    } else if (asSigned >= low && asSigned <= high) {
        *value = asSigned;
    } else {
        Error(std::string(what) + " out of range: " + text + " (" + std::to_string(low) + ".." +
              std::to_string(high) + ")");
        return false;
    }
    return true;
}

bool cAssembler::Register(const std::string& text, uint16_t* reg)
{
    *reg = 0;
    uint16_t value = 0;
    bool known = false;
    if (!Value(text, &value, &known))
        return false;
    if (known && value > 15) {
        Error("register out of range: " + text);
        return false;
    }
    *reg = value;
    return true;
}

bool cAssembler::General(const std::string& text, sOperand* operand)
{
    *operand = sOperand();
    if (text.empty()) {
        Error("missing operand");
        return false;
    }
    if (text[0] == '*') {
        std::string body = text.substr(1);
        operand->mode = 1;
        if (!body.empty() && body.back() == '+') {
            operand->mode = 3;
            body.pop_back();
        }
        return Register(body, &operand->reg);
    }
    if (text[0] == '@') {
        std::string body = text.substr(1);
        operand->mode = 2;
        operand->hasWord = true;
        if (body.empty()) {
            Error("missing address after @");
            return false;
        }
        size_t index = IndexStart(body);
        bool ok = true;
        if (index != std::string::npos) {
            std::string reg = body.substr(index + 1, body.size() - index - 2);
            body = body.substr(0, index);
            uint16_t value = 0;
            bool known = false;
            if (reg.empty()) {
                Error("missing index register in " + text);
                ok = false;
            } else if (Value(reg, &value, &known) && known) {
                if (value == 0) {
                    Error("R0 cannot be an index register: " + text);
                    ok = false;
                } else if (value > 15) {
                    Error("register out of range: " + reg);
                    ok = false;
                } else {
                    operand->reg = value;
                }
            }
        }
        return Value(body, &operand->word) && ok;
    }
    operand->mode = 0;
    return Register(text, &operand->reg);
}

void cAssembler::Align()
{
    if (location_ & 1)
        ++location_;
}

void cAssembler::Advance(uint32_t count)
{
    location_ += count;
    if (location_ > kAddressSpace) {
        location_ = kAddressSpace;
        if (!statementFault_) {
            Error("location counter passes >FFFF");
            statementFault_ = true;
        }
    }
}

void cAssembler::EmitByte(uint8_t value)
{
    if (location_ >= kAddressSpace) {
        if (!statementFault_) {
            Error("location counter passes >FFFF");
            statementFault_ = true;
        }
        return;
    }
    const uint16_t address = static_cast<uint16_t>(location_);
    listing_[currentList_].bytes.push_back(value);
    ++location_;
    if (dummy_)
        return;
    if (base_ >= 0 && address < base_) {
        if (!statementFault_)
            Error("address " + Hex4(address) + " is below the image base " + Hex4(base_));
        statementFault_ = true;
    } else if (used_[address]) {
        if (!statementFault_)
            Error("address " + Hex4(address) + " is assembled twice");
        statementFault_ = true;
    } else {
        image_[address] = value;
        used_[address] = true;
    }
}

void cAssembler::EmitWord(uint16_t value)
{
    EmitByte(static_cast<uint8_t>(value >> 8));
    EmitByte(static_cast<uint8_t>(value));
}

void cAssembler::Instruction(sStatement& statement, int opcodeIndex,
                             const std::vector<std::string>& operands)
{
    const sOpcodeInfo& info = OpcodeTable[opcodeIndex];
    const eShape shape = ShapeOf(info);
    const int count = OperandCount(shape);
    uint16_t word = info.opcode;
    std::vector<uint16_t> extra;

    if (static_cast<int>(operands.size()) != count) {
        Error(statement.mnemonic + " takes " + std::to_string(count) +
              (count == 1 ? " operand" : " operands") + ", found " + std::to_string(operands.size()));
        // Keep the layout of a well-formed instruction of this kind.
        for (size_t i = 0; i < operands.size() && i < 2; ++i)
            if (!operands[i].empty() && operands[i][0] == '@')
                extra.push_back(0);
        if (shape == eShape::RegisterImmediate || shape == eShape::Immediate)
            extra.assign(1, 0);
        EmitWord(word);
        for (uint16_t w : extra)
            EmitWord(w);
        return;
    }

    sOperand source;
    uint16_t reg = 0;
    int number = 0;
    switch (shape) {
    case eShape::TwoGeneral: {
        sOperand destination;
        General(operands[0], &source);
        General(operands[1], &destination);
        word |= static_cast<uint16_t>(destination.mode << 10 | destination.reg << 6 |
                                      source.mode << 4 | source.reg);
        if (source.hasWord)
            extra.push_back(source.word);
        if (destination.hasWord)
            extra.push_back(destination.word);
        break;
    }
    case eShape::Jump: {
        uint16_t target = 0;
        bool known = false;
        if (Value(operands[0], &target, &known) && known) {
            // The displacement counts words from the address after the jump.
            const int distance = static_cast<int16_t>(target - (statementLocation_ + 2));
            if (distance & 1) {
                Error("jump to an odd address: " + operands[0]);
            } else if (distance / 2 < -128 || distance / 2 > 127) {
                Error("jump out of range: " + operands[0] + " is " + std::to_string(distance / 2) +
                      " words away (-128..127)");
            } else {
                word |= static_cast<uint16_t>((distance / 2) & 0xFF);
            }
        }
        break;
    }
    case eShape::CruBit:
        SignedValue(operands[0], "CRU displacement", -128, 127, &number);
        word |= static_cast<uint16_t>(number & 0xFF);
        break;
    case eShape::GeneralRegister:
        General(operands[0], &source);
        Register(operands[1], &reg);
        word |= static_cast<uint16_t>(reg << 6 | source.mode << 4 | source.reg);
        break;
    case eShape::Xop:
        General(operands[0], &source);
        SignedValue(operands[1], "XOP number", 0, 15, &number);
        word |= static_cast<uint16_t>(number << 6 | source.mode << 4 | source.reg);
        break;
    case eShape::CruTransfer:
        General(operands[0], &source);
        SignedValue(operands[1], "CRU bit count", 0, 16, &number);
        word |= static_cast<uint16_t>((number & 15) << 6 | source.mode << 4 | source.reg);
        break;
    case eShape::Shift:
        Register(operands[0], &reg);
        SignedValue(operands[1], "shift count", 0, 15, &number);
        word |= static_cast<uint16_t>(number << 4 | reg);
        break;
    case eShape::General:
        General(operands[0], &source);
        word |= static_cast<uint16_t>(source.mode << 4 | source.reg);
        break;
    case eShape::None:
        break;
    case eShape::RegisterImmediate: {
        uint16_t value = 0;
        Register(operands[0], &reg);
        Value(operands[1], &value);
        word |= reg;
        extra.push_back(value);
        break;
    }
    case eShape::Immediate: {
        uint16_t value = 0;
        Value(operands[0], &value);
        extra.push_back(value);
        break;
    }
    case eShape::Register:
        Register(operands[0], &reg);
        word |= reg;
        break;
    }
    if (shape != eShape::TwoGeneral && source.hasWord)
        extra.insert(extra.begin(), source.word);

    EmitWord(word);
    for (uint16_t w : extra)
        EmitWord(w);
}

bool cAssembler::OneOperand(const sStatement& statement, std::string* operand)
{
    std::vector<std::string> operands;
    if (!Operands(statement, &operands))
        return false;
    if (operands.size() != 1) {
        Error(statement.mnemonic + " takes 1 operand, found " + std::to_string(operands.size()));
        return false;
    }
    *operand = operands[0];
    return true;
}

void cAssembler::DoAorg(sStatement& statement)
{
    std::string operand;
    uint16_t address = 0;
    if (OneOperand(statement, &operand))
        Value(operand, &address);
    location_ = address;
    dummy_ = false;
    statementLocation_ = address;
    statement.labelValue = address;
}

void cAssembler::DoDorg(sStatement& statement)
{
    DoAorg(statement);
    dummy_ = true;
}

void cAssembler::DoBss(sStatement& statement)
{
    std::string operand;
    uint16_t count = 0;
    if (OneOperand(statement, &operand))
        Value(operand, &count);
    Advance(count);
}

void cAssembler::DoBes(sStatement& statement)
{
    DoBss(statement);
    statement.labelValue = static_cast<uint16_t>(location_);
}

void cAssembler::DoEqu(sStatement& statement)
{
    std::string operand;
    if (statement.label.empty()) {
        Error("EQU needs a label");
        return;
    }
    bool known = false;
    if (OneOperand(statement, &operand))
        Value(operand, &statement.labelValue, &known);
    statement.labelKnown = known;
}

void cAssembler::DoData(sStatement& statement)
{
    std::vector<std::string> operands;
    if (!Operands(statement, &operands))
        return;
    if (operands.empty())
        Error("DATA needs at least one value");
    // In a DATA list $ is the address of the word being assembled (DATA 1,$ puts the
    // address of the second word), as in the TI assembler; the listing keeps the first.
    const uint16_t first = statementLocation_;
    for (const std::string& operand : operands) {
        uint16_t value = 0;
        statementLocation_ = static_cast<uint16_t>(location_);
        Value(operand, &value);
        EmitWord(value);
    }
    statementLocation_ = first;
}

void cAssembler::DoByte(sStatement& statement)
{
    std::vector<std::string> operands;
    if (!Operands(statement, &operands))
        return;
    if (operands.empty())
        Error("BYTE needs at least one value");
    for (const std::string& operand : operands) {
        int value = 0;
        SignedValue(operand, "byte value", -128, 255, &value);
        EmitByte(static_cast<uint8_t>(value));
    }
}

void cAssembler::DoText(sStatement& statement)
{
    std::string operand;
    if (!OneOperand(statement, &operand))
        return;
    // TEXT -'AB' negates the last byte.
    const bool negate = !operand.empty() && operand[0] == '-';
    size_t pos = negate ? 1 : 0;
    std::string chars;
    if (pos >= operand.size() || operand[pos] != '\'' || !ParseQuoted(operand, &pos, &chars) ||
        pos != operand.size()) {
        Error("TEXT needs one quoted string: " + operand);
        return;
    }
    if (negate) {
        if (chars.empty()) {
            Error("TEXT -'' has no byte to negate");
            return;
        }
        chars.back() = static_cast<char>((0x100 - static_cast<unsigned char>(chars.back())) & 0xFF);
    }
    for (char c : chars)
        EmitByte(static_cast<uint8_t>(c));
}

void cAssembler::DoEven(sStatement&)
{
    // The alignment happened before the statement.
}

void cAssembler::DoEnd(sStatement& statement)
{
    std::string field;
    OperandField(statement.rest, &field);
    if (!field.empty()) {
        uint16_t entry = 0;
        Value(field, &entry);  // the entry point: checked, not used by an absolute image
    }
    ended_ = true;
}

void cAssembler::DoCopy(sStatement& statement)
{
    std::string operand;
    if (!OneOperand(statement, &operand))
        return;
    size_t pos = 0;
    std::string name;
    if (operand.empty() || (operand[0] != '"' && operand[0] != '\'') ||
        !ParseQuoted(operand, &pos, &name) || pos != operand.size() || name.empty()) {
        Error("COPY needs a quoted file name: " + operand);
        return;
    }
    if (copyDepth_ >= kMaxCopyDepth) {
        Error("COPY nested too deeply: " + name);
        return;
    }
    // A relative name is found beside the file that copies it.
    const std::string path = name[0] == '/' ? name : DirectoryOf(files_[currentFile_].path) + name;
    const int file = LoadFile(path);
    if (file < 0) {
        Error("cannot read COPY file " + path);
        return;
    }
    const int depth = copyDepth_;
    AssembleFile(file, depth + 1);
    copyDepth_ = depth;
}

void cAssembler::DoIgnored(sStatement&)
{
}

void cAssembler::BuildResult(const sAsmOptions& options, sAsmResult* result) const
{
    result->errors = errors_;
    int lowest = -1;
    int highest = -1;
    for (uint32_t a = 0; a < kAddressSpace; ++a) {
        if (used_[a]) {
            if (lowest < 0)
                lowest = static_cast<int>(a);
            highest = static_cast<int>(a);
        }
    }
    const int origin = options.base >= 0 ? options.base : (lowest >= 0 ? lowest : 0);
    result->origin = static_cast<uint16_t>(origin);
    if (highest >= origin)
        result->image.assign(image_.begin() + origin, image_.begin() + highest + 1);

    for (const auto& entry : symbols_) {
        if (entry.second.predefined || !entry.second.known)
            continue;
        result->symbols.emplace_back(entry.first, entry.second.value);
        char line[32];
        std::snprintf(line, sizeof line, " %s\n", Hex4(entry.second.value).c_str());
        std::string name = entry.first;
        if (name.size() < 15)
            name.resize(15, ' ');
        result->symbolTable += name + line;
    }
    result->listing = FormatListing();
}

// One line per source line: line number, address, up to three words, the
// source text; longer output continues on lines of its own.
std::string cAssembler::FormatListing() const
{
    std::string out;
    int file = listing_.empty() ? 0 : listing_.front().file;
    for (const sListLine& entry : listing_) {
        if (entry.file != file) {
            file = entry.file;
            out += "---- " + files_[file].path + "\n";
        }
        // Group the bytes into words on even addresses.
        std::vector<std::string> groups;
        std::vector<uint16_t> groupAddress;
        uint32_t address = entry.address;
        for (size_t i = 0; i < entry.bytes.size();) {
            char text[8];
            groupAddress.push_back(static_cast<uint16_t>(address));
            if ((address & 1) == 0 && i + 1 < entry.bytes.size()) {
                std::snprintf(text, sizeof text, "%02X%02X", entry.bytes[i], entry.bytes[i + 1]);
                i += 2;
                address += 2;
            } else {
                std::snprintf(text, sizeof text, "%02X", entry.bytes[i]);
                i += 1;
                address += 1;
            }
            groups.push_back(text);
        }
        for (size_t g = 0; g == 0 || g < groups.size(); g += 3) {
            char head[16];
            if (g == 0)
                std::snprintf(head, sizeof head, "%5d ", entry.line);
            else
                std::snprintf(head, sizeof head, "%5s ", "");
            out += head;
            if (g == 0 && !entry.hasAddress) {
                out += "     ";
            } else {
                char addr[8];
                std::snprintf(addr, sizeof addr, "%04X ", g == 0 ? entry.address : groupAddress[g]);
                out += addr;
            }
            std::string words;
            for (size_t k = g; k < g + 3 && k < groups.size(); ++k)
                words += groups[k] + " ";
            words.resize(16, ' ');
            out += words;
            if (g == 0)
                out += files_[entry.file].lines[entry.line - 1];
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            out += "\n";
        }
    }
    return out;
}
