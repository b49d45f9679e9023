// What the AVX kernels' object code holds. This processor has AVX-512, so running QZVAVX here
// cannot show that it would run on a processor with AVX alone; reading its instructions can: no
// FMA3, no AVX2 integer instruction on 256-bit registers, no AVX-512 register or encoding.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The command's standard output, or a failure.
::testing::AssertionResult runCommand(const std::string& command, std::string& output)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return ::testing::AssertionFailure() << "cannot run " << command;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe.release());
    if (status != 0)
        return ::testing::AssertionFailure() << command << " exited with " << status;
    return ::testing::AssertionSuccess();
}

// The object file of one kernel translation unit, from the build's list of the library's objects.
std::string objectOf(const std::string& source)
{
    std::stringstream list(QZV_KERNEL_OBJECTS);
    std::string path;
    while (std::getline(list, path, '|'))
        if (path.size() >= source.size() + 2 && path.find("/" + source + ".") != std::string::npos)
            return path;
    return {};
}

struct Instruction
{
    std::string mnemonic, operands, line;
};

// Every instruction of the object's code sections, as objdump prints them in AT&T syntax.
std::vector<Instruction> disassemble(const std::string& object)
{
    std::string text;
    EXPECT_TRUE(runCommand(std::string(QZV_OBJDUMP) + " -d --no-show-raw-insn -M att '" + object + "'", text));
    std::vector<Instruction> code;
    // "    4e3a:\tvpermilpd $0x5,%ymm1,%ymm1": an address, a colon, the instruction.
    std::stringstream in(text);
    std::string l;
    while (std::getline(in, l))
    {
        const size_t start = l.find_first_not_of(' ');
        const size_t colon = l.find(':');
        if (start == std::string::npos || colon == std::string::npos || colon == start ||
            l.find_first_not_of("0123456789abcdef", start) != colon)
            continue;
        std::stringstream rest(l.substr(colon + 1));
        Instruction i;
        rest >> i.mnemonic;
        std::getline(rest >> std::ws, i.operands);
        i.line = l;
        if (!i.mnemonic.empty())
            code.push_back(i);
    }
    return code;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool isFMA(const Instruction& i)
{
    return startsWith(i.mnemonic, "vfmadd") || startsWith(i.mnemonic, "vfmsub") || startsWith(i.mnemonic, "vfnmadd") ||
           startsWith(i.mnemonic, "vfnmsub");
}

// Registers only AVX-512 has: zmm, the opmasks, and the upper sixteen xmm/ymm.
bool usesAVX512State(const Instruction& i)
{
    const std::string& o = i.operands;
    if (o.find("%zmm") != std::string::npos)
        return true;
    for (size_t at = o.find("%k"); at != std::string::npos; at = o.find("%k", at + 1))
        if (at + 2 < o.size() && o[at + 2] >= '0' && o[at + 2] <= '7')
            return true;
    for (const char* reg : {"%xmm", "%ymm"})
        for (size_t at = o.find(reg); at != std::string::npos; at = o.find(reg, at + 1))
            if (std::atoi(o.c_str() + at + 4) >= 16)
                return true;
    return false;
}

// AVX2's integer instructions on 256-bit registers, and the instructions AVX2 added whatever the
// width (broadcasts from registers, variable shifts, gathers, cross-half integer permutes).
bool isAVX2(const Instruction& i)
{
    static const char* avx2Only[] = {"vpbroadcast", "vbroadcasti128", "vinserti128", "vextracti128", "vperm2i128",
                                     "vpermd",      "vpermq",         "vpermps",     "vpermpd",      "vpblendd",
                                     "vpmaskmov",   "vpsllv",         "vpsrlv",      "vpsrav",       "vgather",
                                     "vpgather"};
    for (const char* p : avx2Only)
        if (startsWith(i.mnemonic, p))
            return true;
    // A register-to-register broadcast is AVX2; AVX broadcasts only from memory.
    if ((startsWith(i.mnemonic, "vbroadcastss") || startsWith(i.mnemonic, "vbroadcastsd")) &&
        i.operands.find('(') == std::string::npos)
        return true;
    // AVX has no integer arithmetic on ymm: any vp* instruction there is AVX2, except the float
    // permutes and the test that AVX does have.
    const bool avxFloatOrTest = startsWith(i.mnemonic, "vpermil") || i.mnemonic == "vperm2f128" || i.mnemonic == "vptest";
    return startsWith(i.mnemonic, "vp") && !avxFloatOrTest && i.operands.find("%ymm") != std::string::npos;
}

// Scalar instructions, whose EVEX forms (upper registers included) belong to AVX-512F itself.
bool isScalar(const Instruction& i)
{
    const std::string& m = i.mnemonic;
    const auto endsWith = [&](const char* e) { return m.size() > 2 && m.compare(m.size() - 2, 2, e) == 0; };
    return endsWith("ss") || endsWith("sd") || endsWith("si") || m == "vmovd" || m == "vmovq";
}

// What AVX-512F alone cannot run: EVEX forms on xmm/ymm vectors (VL, recognisable by an opmask or
// one of the upper sixteen registers), the 512-bit float logic, 8-lane float inserts and extracts and
// quadword conversions (DQ), byte and word integer operations (BW), and opmask instructions on
// anything but 16-bit masks.
bool isBeyondAVX512F(const Instruction& i)
{
    const bool zmm = i.operands.find("%zmm") != std::string::npos;
    if (!zmm && usesAVX512State(i) && i.mnemonic[0] != 'k' && !isScalar(i))
        return true;
    if (i.mnemonic[0] == 'k')
    {
        const char last = i.mnemonic.back();
        return last != 'w' || i.mnemonic == "kaddw" || i.mnemonic == "ktestw";
    }
    if (!zmm)
        return false;
    static const char* dq[] = {"vandp",    "vandnp",   "vorp",      "vxorp",        "vextractf32x8", "vinsertf32x8",
                               "vextracti32x8", "vinserti32x8", "vextractf64x2", "vinsertf64x2", "vextracti64x2",
                               "vinserti64x2", "vbroadcastf32x8", "vbroadcastf64x2", "vbroadcasti32x8", "vcvtqq",
                               "vcvtuqq",  "vcvtpd2qq", "vcvtps2qq", "vcvttpd2qq",  "vcvttps2qq",   "vcvtpd2uqq",
                               "vcvttpd2uqq", "vpmullq", "vfpclass", "vrange",      "vreduce",      "vpmovm2",
                               "vpmovd2m", "vpmovq2m"};
    static const char* bw[] = {"vpaddb",   "vpaddw",   "vpsubb",   "vpsubw",    "vpshufb",   "vpmullw",  "vpcmpeqb",
                               "vpcmpeqw", "vpcmpgtb", "vpcmpgtw", "vpcmpb",    "vpcmpw",    "vpcmpub",  "vpcmpuw",
                               "vpminub",  "vpmaxub",  "vpminsw",  "vpmaxsw",   "vpabsb",    "vpabsw",   "vpmovb2m",
                               "vpmovw2m", "vpermw",   "vpsllw",   "vpsrlw",    "vpsraw",    "vpunpcklbw", "vpackss",
                               "vpackus",  "vpalignr", "vpblendmb", "vpblendmw", "vmovdqu8", "vmovdqu16", "vpbroadcastb",
                               "vpbroadcastw"};
    for (const char* p : dq)
        if (startsWith(i.mnemonic, p))
            return true;
    for (const char* p : bw)
        if (startsWith(i.mnemonic, p))
            return true;
    return false;
}

struct Census
{
    std::vector<std::string> fma, avx2, avx512, beyondF, gathers;
    size_t instructions = 0, ymm = 0, zmm = 0;
};

Census census(const std::string& source)
{
    Census c;
    const std::string object = objectOf(source);
    EXPECT_FALSE(object.empty()) << "no object for " << source << " in " << QZV_KERNEL_OBJECTS;
    if (object.empty())
        return c;
    for (const Instruction& i : disassemble(object))
    {
        ++c.instructions;
        if (i.operands.find("%ymm") != std::string::npos)
            ++c.ymm;
        if (isFMA(i))
            c.fma.push_back(i.line);
        if (isAVX2(i))
            c.avx2.push_back(i.line);
        if (usesAVX512State(i))
            c.avx512.push_back(i.line);
        if (i.operands.find("%zmm") != std::string::npos)
            ++c.zmm;
        if (isBeyondAVX512F(i))
            c.beyondF.push_back(i.line);
        if (startsWith(i.mnemonic, "vgather"))
            c.gathers.push_back(i.line);
    }
    return c;
}

std::string firstFew(const std::vector<std::string>& lines)
{
    std::string s;
    for (size_t k = 0; k < lines.size() && k < 5; ++k)
        s += "\n  " + lines[k];
    return s;
}

TEST(KernelInstructionSets, QZVAVXHoldsNothingBeyondAVX)
{
    const Census c = census("QZVAVX.cpp");
    // 256-bit code is there to be judged.
    ASSERT_GT(c.ymm, 1000u) << "QZVAVX has hardly any 256-bit code: " << c.ymm << " of " << c.instructions;
    EXPECT_TRUE(c.fma.empty()) << c.fma.size() << " FMA instructions, e.g." << firstFew(c.fma);
    EXPECT_TRUE(c.avx2.empty()) << c.avx2.size() << " AVX2 instructions, e.g." << firstFew(c.avx2);
    EXPECT_TRUE(c.avx512.empty()) << c.avx512.size() << " AVX-512 operands, e.g." << firstFew(c.avx512);
}

// The same reading finds what is there: the fused kernel's fused steps are FMA3 instructions, and
// it too stays below AVX2.
TEST(KernelInstructionSets, QZVAVXFMAHoldsFMA3AndNothingBeyond)
{
    const Census c = census("QZVAVXFMA.cpp");
    ASSERT_GT(c.ymm, 1000u);
    EXPECT_GT(c.fma.size(), 100u);
    EXPECT_TRUE(c.avx2.empty()) << c.avx2.size() << " AVX2 instructions, e.g." << firstFew(c.avx2);
    EXPECT_TRUE(c.avx512.empty()) << c.avx512.size() << " AVX-512 operands, e.g." << firstFew(c.avx512);
}

// AVX2 may appear (the table gathers of later kernels, integer work), 512-bit state may not.
TEST(KernelInstructionSets, QZVAVX2FMAHoldsNoAVX512)
{
    const Census c = census("QZVAVX2FMA.cpp");
    ASSERT_GT(c.ymm, 1000u);
    EXPECT_GT(c.fma.size(), 100u);
    EXPECT_TRUE(c.avx512.empty()) << c.avx512.size() << " AVX-512 operands, e.g." << firstFew(c.avx512);
}

// 512-bit code and its gathers are there, and nothing that needs VL, DQ or BW.
TEST(KernelInstructionSets, QZVAVX512FHoldsAVX512FAndNothingBeyond)
{
    const Census c = census("QZVAVX512F.cpp");
    ASSERT_GT(c.zmm, 300u) << "hardly any 512-bit code: " << c.zmm << " of " << c.instructions;
    ASSERT_GT(c.ymm, 1000u) << "the 256-bit operations are missing";
    EXPECT_GT(c.fma.size(), 100u);
    EXPECT_FALSE(c.gathers.empty()) << "the float table lookups gather their entries";
    EXPECT_TRUE(c.beyondF.empty()) << c.beyondF.size() << " instructions beyond AVX-512F, e.g." << firstFew(c.beyondF);
}

TEST(KernelInstructionSets, TheAVX512FClassifierKnowsWhatLiesBeyond)
{
    struct Case { Instruction i; bool beyond; };
    const Case cases[] = {
        {{"vaddps", "%zmm1,%zmm2,%zmm3", ""}, false},
        {{"vfmadd231pd", "%zmm1,%zmm2,%zmm3", ""}, false},
        {{"vpandd", "%zmm1,%zmm2,%zmm3", ""}, false},
        {{"vgatherdps", "(%rdi,%zmm1,4),%zmm2{%k1}", ""}, false},
        {{"vblendmps", "%zmm1,%zmm2,%zmm3{%k1}", ""}, false},
        {{"kmovw", "%k1,%eax", ""}, false},
        {{"vaddps", "%ymm1,%ymm2,%ymm3", ""}, false},
        {{"vfmadd231sd", "%xmm17,%xmm2,%xmm30", ""}, false},
        {{"vaddps", "%ymm17,%ymm2,%ymm3", ""}, true},     // VL
        {{"vaddps", "%xmm1,%xmm2,%xmm19", ""}, true},     // VL
        {{"vmovaps", "%ymm1,%ymm2{%k1}", ""}, true},      // VL
        {{"vandps", "%zmm1,%zmm2,%zmm3", ""}, true},      // DQ
        {{"vextractf32x8", "$0x1,%zmm1,%ymm2", ""}, true}, // DQ
        {{"vpaddw", "%zmm1,%zmm2,%zmm3", ""}, true},      // BW
        {{"kmovb", "%k1,%eax", ""}, true},                // DQ
        {{"kmovq", "%k1,%rax", ""}, true},                // BW
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBeyondAVX512F(c.i), c.beyond) << c.i.mnemonic << " " << c.i.operands;
}

TEST(KernelInstructionSets, TheClassifierKnowsTheInstructionsItLooksFor)
{
    struct Case { Instruction i; bool fma, avx2, avx512; };
    const Case cases[] = {
        {{"vfmadd231ps", "%ymm1,%ymm2,%ymm3", ""}, true, false, false},
        {{"vfnmsub132sd", "%xmm1,%xmm2,%xmm3", ""}, true, false, false},
        {{"vfmaddsub213pd", "%ymm1,%ymm2,%ymm3", ""}, true, false, false},
        {{"vpaddd", "%ymm1,%ymm2,%ymm3", ""}, false, true, false},
        {{"vpaddd", "%xmm1,%xmm2,%xmm3", ""}, false, false, false},
        {{"vpand", "%ymm1,%ymm2,%ymm3", ""}, false, true, false},
        {{"vpermilps", "$0xb1,%ymm1,%ymm4", ""}, false, false, false},
        {{"vperm2f128", "$0x1,%ymm3,%ymm3,%ymm0", ""}, false, false, false},
        {{"vpermps", "%ymm1,%ymm2,%ymm3", ""}, false, true, false},
        {{"vpbroadcastd", "%xmm0,%xmm1", ""}, false, true, false},
        {{"vbroadcastss", "%xmm0,%ymm1", ""}, false, true, false},
        {{"vbroadcastss", "0x10(%rsp),%ymm1", ""}, false, false, false},
        {{"vinserti128", "$0x1,%xmm1,%ymm0,%ymm0", ""}, false, true, false},
        {{"vinsertf128", "$0x1,%xmm1,%ymm0,%ymm0", ""}, false, false, false},
        {{"vaddps", "%zmm1,%zmm2,%zmm3", ""}, false, false, true},
        {{"vmovaps", "%ymm17,%ymm1", ""}, false, false, true},
        {{"vaddps", "%ymm1,%ymm2,%ymm3{%k1}", ""}, false, false, true},
        {{"vmulps", "%ymm1,%ymm2,%ymm3", ""}, false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(isFMA(c.i), c.fma) << c.i.mnemonic << " " << c.i.operands;
        EXPECT_EQ(isAVX2(c.i), c.avx2) << c.i.mnemonic << " " << c.i.operands;
        EXPECT_EQ(usesAVX512State(c.i), c.avx512) << c.i.mnemonic << " " << c.i.operands;
    }
}

// Inline functions that a kernel unit emits as weak definitions are merged by the linker with
// those of other units. A helper compiled for AVX must never stand in for one that a caller built
// for another instruction set expects, so every weak function a kernel defines is its own: in its
// namespace (std templates included, through their arguments) or a member of its class.
TEST(KernelInstructionSets, KernelsShareNoInlineCodeWithOtherUnits)
{
    struct Unit { const char* source; const char* ns; const char* cls; };
    for (const Unit& u : {Unit{"QZVAVX.cpp", "qzv_avx::", "QZVAVX::"}, Unit{"QZVAVXFMA.cpp", "qzv_avxfma::", "QZVAVXFMA::"},
                          Unit{"QZVAVX2FMA.cpp", "qzv_avx2fma::", "QZVAVX2FMA::"},
                          Unit{"QZVAVX512F.cpp", "qzv_avx512f::", "QZVAVX512F::"}})
    {
        const std::string object = objectOf(u.source);
        ASSERT_FALSE(object.empty()) << u.source;
        std::string symbols;
        ASSERT_TRUE(runCommand(std::string(QZV_NM) + " -C --defined-only '" + object + "'", symbols));
        std::stringstream in(symbols);
        std::string l;
        size_t weak = 0;
        while (std::getline(in, l))
        {
            // "0000000000000000 W name": weak functions only; weak data (vtables, typeinfo) runs nothing.
            if (l.size() < 19 || l[17] != 'W')
                continue;
            ++weak;
            const std::string name = l.substr(19);
            EXPECT_TRUE(name.find(u.ns) != std::string::npos || startsWith(name, u.cls))
                << u.source << " defines a weak function another unit may share: " << name;
        }
        EXPECT_GT(weak, 0u) << u.source << ": the sort's instantiations at least are weak";
    }
}

} // namespace
