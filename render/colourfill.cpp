// The colour operations (PlumeSetColour, PlumeSetTransparentColour) and the
// pipelines of fill kinds 2..11: take a colour word and the target depth and
// hand the row loops the flat, blend, multiply or screen pipeline.
#include "render/colourspans.h"
#include "render/palette.h"
#include "render/pipeline.h"
#include "render/state.h"

#include <cstring>
#include <utility>

namespace {

constexpr SpanPipeline Over(void (*span)(PlumeState&, int32_t, int32_t, uint8_t*),
                            void (*merge)(PlumeState&, int32_t, int32_t)) {
    return {PipelineBeginRows, nullptr, span, merge, PipelineNextRow, nullptr};
}

// Aliased flat spans by depth.
const SpanPipeline FlatAliased[DepthCount] = {
    Over(FlatSpans[Depth1Bit], nullptr), Over(FlatSpans[Depth4Bit], nullptr),
    Over(FlatSpans[Depth8Bit], nullptr), Over(FlatSpans[Depth16Bit], nullptr),
    Over(FlatSpans[Depth32Bit], nullptr)};

// Anti-aliased: 8- and 32-bit merge the colour directly; 4- and 16-bit render
// the pattern into ScratchRow first and merge generically.
const SpanPipeline Flat4Antialiased = Over(FlatSpans[Depth4Bit], ResolveGeneric4);
const SpanPipeline Flat8Antialiased = Over(nullptr, ResolveFlat8);
const SpanPipeline Flat32Antialiased = Over(nullptr, ResolveFlat32);
const SpanPipeline Flat16Antialiased[Format16Count] = {
    Over(FlatSpans[Depth16Bit], ResolveGeneric16[0]), Over(FlatSpans[Depth16Bit], ResolveGeneric16[1]),
    Over(FlatSpans[Depth16Bit], ResolveGeneric16[2]), Over(FlatSpans[Depth16Bit], ResolveGeneric16[3])};

const SpanPipeline TransparentAliased[3] = {Over(TransparentSpans[0], nullptr),
                                            Over(TransparentSpans[1], nullptr),
                                            Over(TransparentSpans[2], nullptr)};
const SpanPipeline TransparentAntialiased[3] = {Over(nullptr, TransparentMerges[0]),
                                                Over(nullptr, TransparentMerges[1]),
                                                Over(nullptr, TransparentMerges[2])};

const SpanPipeline* ChooseFlat(const PlumeState& st, bool antialias, uint32_t* error) {
    const int32_t depth = st.DepthClass;
    if (depth < 0 || depth >= DepthCount) return nullptr;
    if (!antialias) return &FlatAliased[depth];
    switch (depth) {
    case Depth4Bit:
        return &Flat4Antialiased;
    case Depth8Bit:
        return &Flat8Antialiased;
    case Depth16Bit:
        return &Flat16Antialiased[st.Format16];
    case Depth32Bit:
        return &Flat32Antialiased;
    default:
        *error = PlumeErrNoAntialias;
        return nullptr; // 1-bit: anti-aliasing is forced off
    }
}

template <int Kind>
const SpanPipeline* ChooseTransparent(const PlumeState& st, bool antialias, uint32_t* error) {
    if (st.DepthClass != Depth32Bit) {
        *error = PlumeErrNotDeep;
        return nullptr;
    }
    if constexpr (Kind >= FillBlend && Kind <= FillScreen) {
        return antialias ? &TransparentAntialiased[Kind - FillBlend] : &TransparentAliased[Kind - FillBlend];
    } else {
        // The further transparency kinds have no spans in this renderer.
        (void)antialias;
        *error = PlumeErrNoAntialias;
        return nullptr;
    }
}

template <int... Kinds> bool RegisterTransparent(std::integer_sequence<int, Kinds...>) {
    return (RegisterFillKind(Kinds + FillBlend, ChooseTransparent<Kinds + FillBlend>) && ...);
}

const bool Registered =
    RegisterFillKind(FillFlatColour, ChooseFlat) &&
    RegisterTransparent(std::make_integer_sequence<int, FillLastTransparent - FillBlend + 1>{});

} // namespace

namespace {

int SetColour(PlumeState& st, uint32_t colour) {
    // The same word keeps its pattern (even across a palette change): the
    // program sets the same colour face after face.
    if (colour != st.colourWord) {
        st.colourWord = colour;
        ColourToDitherPattern(st, colour, st.DepthClass, st.Format16, st.ditherPattern);
    }
    st.FillKind = FillFlatColour;
    return 0;
}

} // namespace

int PlumeSetColour(uint32_t colour) {
    return SetColour(PlumeCurrentState(), colour);
}

int PlumeSetTransparentColour(uint32_t colour, uint32_t transparency) {
    PlumeState& st = PlumeCurrentState();
    if (st.DepthClass != Depth32Bit) return SetColour(st, colour);
    const uint32_t type = PlumeTransparencyType(transparency), amount = PlumeTransparencyAmount(transparency);
    if (type > 12) return PlumeFail(PlumeErrTransparency);
    // Types 4, 5, 6, 10 and 11 carry their alpha in the amount byte.
    if (type == 4 || type == 5 || type == 6 || type == 10 || type == 11)
        colour = (colour & 0x00FFFFFF) | amount << 24;
    st.colourWord = colour;
    // Pixel bytes blue, green, red, alpha: exchange the first and third bytes.
    const uint32_t pixel = (colour & 0xFF00FF00) | (colour & 0xFF) << 16 | ((colour >> 16) & 0xFF);
    for (uint32_t& w : st.ditherPattern)
        w = pixel;
    st.FillKind = static_cast<int32_t>(type <= 3 ? type + 2 : type - 1);
    return 0;
}
