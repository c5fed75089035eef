// The engine's drawing of a busy frame against a bare loop that issues the same SDL calls: the calls of one
// frame are recorded (the SDL functions are wrapped at link time, see CMakeLists.txt) and replayed as they
// are. Usage: bench_draw [NAME=SECONDS ...] [benchmark flags]; each NAME is a moment of an autoplay round.
#include "support/BenchProgram.hpp"
#include "support/Moments.hpp"
#include "support/Results.hpp"

#include "engine/render/Renderer.hpp"
#include "engine/runtime/Director.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern "C" {
// With the linker's wrap option, a call to SDL_X lands in __wrap_SDL_X and __real_SDL_X reaches
// SDL itself. Each declaration here therefore needs its __wrap_ partner below, and both need C
// linkage so that their names match the linker's symbols unmangled. Replaying through the __real_
// names keeps the bare loop out of the wrappers and their recording.
int __real_SDL_RenderGeometry(SDL_Renderer*, SDL_Texture*, const SDL_Vertex*, int, const int*, int);
int __real_SDL_RenderCopyF(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_FRect*);
int __real_SDL_RenderCopyExF(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_FRect*, double,
                             const SDL_FPoint*, SDL_RendererFlip);
int __real_SDL_RenderFillRectF(SDL_Renderer*, const SDL_FRect*);
int __real_SDL_SetRenderDrawColor(SDL_Renderer*, Uint8, Uint8, Uint8, Uint8);
int __real_SDL_RenderClear(SDL_Renderer*);
int __real_SDL_SetTextureColorMod(SDL_Texture*, Uint8, Uint8, Uint8);
int __real_SDL_SetTextureAlphaMod(SDL_Texture*, Uint8);
int __real_SDL_SetTextureBlendMode(SDL_Texture*, SDL_BlendMode);
int __real_SDL_SetRenderDrawBlendMode(SDL_Renderer*, SDL_BlendMode);
int __real_SDL_RenderFlush(SDL_Renderer*);
}

namespace {

// One recorded SDL call with copies of everything it pointed to.
struct Call {
    // replay has a case for each kind, so a new one needs a wrapper and a case there.
    // printCallCosts prints the kind as a number, counted from GEOMETRY = 0, so reordering the
    // list changes what its output means: COPY is 1, FILL is 3, FLUSH is 10.
    enum class Kind {
        GEOMETRY,
        COPY,
        COPY_EX,
        FILL,
        DRAW_COLOR,
        CLEAR,
        COLOR_MOD,
        ALPHA_MOD,
        TEX_BLEND,
        BLEND,
        FLUSH
    };
    explicit Call(Kind k) : kind(k) {}
    Kind kind;
    // A plain pointer that is not owned: the texture itself is not copied, so it must still exist,
    // with its pixels, when the call is replayed.
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    // An empty optional stands for a null pointer, which SDL reads as the whole texture for src
    // and the whole target for dst; it is not the same as a rectangle of zero size.
    std::optional<SDL_Rect> src;
    std::optional<SDL_FRect> dst;
    double angle = 0;
    std::optional<SDL_FPoint> center;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    // DRAW_COLOR fills all four, COLOR_MOD just r, g and b, ALPHA_MOD just a; what a kind does not
    // use stays 0.
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
};

// Shared by the wrappers and main, which turns it on around a single frame. While it is off the
// wrappers still pass each call on to SDL but keep nothing.
bool g_recording = false;
std::vector<Call> g_calls;

// Copies the value because the caller's rectangle or point may be gone by the time of the replay,
// and keeps null apart from a real value.
template <class T> std::optional<T> copyOf(const T* p) {
    return p ? std::optional<T>(*p) : std::nullopt;
}

// Takes the call by value so the wrappers can move their vertex arrays in without a second copy;
// with recording off the call is simply dropped.
void record(Call call) {
    if (g_recording)
        g_calls.push_back(std::move(call));
}

} // namespace

extern "C" {
// The wrappers record first and then forward the arguments unchanged, returning SDL's own result,
// so the engine draws as it would without them and g_calls keeps the order of issue.
int __wrap_SDL_RenderGeometry(SDL_Renderer* r, SDL_Texture* t, const SDL_Vertex* v, int n, const int* idx,
                              int ni) {
    Call call(Call::Kind::GEOMETRY);
    call.texture = t;
    // The measured engine frames also come through here, so the arrays are copied only while
    // recording; otherwise their allocations would count as the engine's time.
    if (g_recording) {
        call.vertices.assign(v, v + n);
        // Null indices mean that the vertices are used in order. The list then stays empty, and
        // replay turns an empty list back into null.
        if (idx)
            call.indices.assign(idx, idx + ni);
    }
    record(std::move(call));
    return __real_SDL_RenderGeometry(r, t, v, n, idx, ni);
}
int __wrap_SDL_RenderCopyF(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* s, const SDL_FRect* d) {
    Call call(Call::Kind::COPY);
    call.texture = t;
    call.src = copyOf(s);
    call.dst = copyOf(d);
    record(std::move(call));
    return __real_SDL_RenderCopyF(r, t, s, d);
}
int __wrap_SDL_RenderCopyExF(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* s, const SDL_FRect* d,
                             double angle, const SDL_FPoint* c, SDL_RendererFlip flip) {
    Call call(Call::Kind::COPY_EX);
    call.texture = t;
    call.src = copyOf(s);
    call.dst = copyOf(d);
    call.angle = angle;
    // A null center makes SDL rotate about the middle of the destination, so it has to survive as
    // null.
    call.center = copyOf(c);
    call.flip = flip;
    record(std::move(call));
    return __real_SDL_RenderCopyExF(r, t, s, d, angle, c, flip);
}
int __wrap_SDL_RenderFillRectF(SDL_Renderer* r, const SDL_FRect* d) {
    Call call(Call::Kind::FILL);
    call.dst = copyOf(d);
    record(std::move(call));
    return __real_SDL_RenderFillRectF(r, d);
}
int __wrap_SDL_SetRenderDrawColor(SDL_Renderer* r, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    Call call(Call::Kind::DRAW_COLOR);
    call.r = cr, call.g = cg, call.b = cb, call.a = ca;
    record(std::move(call));
    return __real_SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
}
int __wrap_SDL_RenderClear(SDL_Renderer* r) {
    record(Call(Call::Kind::CLEAR));
    return __real_SDL_RenderClear(r);
}
int __wrap_SDL_SetTextureColorMod(SDL_Texture* t, Uint8 cr, Uint8 cg, Uint8 cb) {
    Call call(Call::Kind::COLOR_MOD);
    call.texture = t;
    call.r = cr, call.g = cg, call.b = cb;
    record(std::move(call));
    return __real_SDL_SetTextureColorMod(t, cr, cg, cb);
}
int __wrap_SDL_SetTextureAlphaMod(SDL_Texture* t, Uint8 ca) {
    Call call(Call::Kind::ALPHA_MOD);
    call.texture = t;
    call.a = ca;
    record(std::move(call));
    return __real_SDL_SetTextureAlphaMod(t, ca);
}
int __wrap_SDL_SetTextureBlendMode(SDL_Texture* t, SDL_BlendMode mode) {
    Call call(Call::Kind::TEX_BLEND);
    call.texture = t;
    call.mode = mode;
    record(std::move(call));
    return __real_SDL_SetTextureBlendMode(t, mode);
}
int __wrap_SDL_SetRenderDrawBlendMode(SDL_Renderer* r, SDL_BlendMode mode) {
    Call call(Call::Kind::BLEND);
    call.mode = mode;
    record(std::move(call));
    return __real_SDL_SetRenderDrawBlendMode(r, mode);
}
// Flushes are recorded too, so the replay hands its batched work over at the same points as the
// engine did.
int __wrap_SDL_RenderFlush(SDL_Renderer* r) {
    record(Call(Call::Kind::FLUSH));
    return __real_SDL_RenderFlush(r);
}
}

namespace {

// Issues the calls in recorded order on the given renderer. The calls do not store their renderer,
// so r must be the one their textures were created for. SDL's return values are dropped.
void replay(SDL_Renderer* r, const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        const SDL_Rect* src = c.src ? &*c.src : nullptr;
        const SDL_FRect* dst = c.dst ? &*c.dst : nullptr;
        switch (c.kind) {
        case Call::Kind::GEOMETRY:
            __real_SDL_RenderGeometry(r, c.texture, c.vertices.data(), static_cast<int>(c.vertices.size()),
                                      c.indices.empty() ? nullptr : c.indices.data(),
                                      static_cast<int>(c.indices.size()));
            break;
        case Call::Kind::COPY:
            __real_SDL_RenderCopyF(r, c.texture, src, dst);
            break;
        case Call::Kind::COPY_EX:
            __real_SDL_RenderCopyExF(r, c.texture, src, dst, c.angle, c.center ? &*c.center : nullptr,
                                     c.flip);
            break;
        case Call::Kind::FILL:
            __real_SDL_RenderFillRectF(r, dst);
            break;
        case Call::Kind::DRAW_COLOR:
            __real_SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
            break;
        case Call::Kind::CLEAR:
            __real_SDL_RenderClear(r);
            break;
        case Call::Kind::COLOR_MOD:
            __real_SDL_SetTextureColorMod(c.texture, c.r, c.g, c.b);
            break;
        case Call::Kind::ALPHA_MOD:
            __real_SDL_SetTextureAlphaMod(c.texture, c.a);
            break;
        case Call::Kind::TEX_BLEND:
            __real_SDL_SetTextureBlendMode(c.texture, c.mode);
            break;
        case Call::Kind::BLEND:
            __real_SDL_SetRenderDrawBlendMode(r, c.mode);
            break;
        case Call::Kind::FLUSH:
            __real_SDL_RenderFlush(r);
            break;
        }
    }
}

void drawFrame(engine::Renderer& renderer) {
    engine::Director& director = engine::Director::shared();
    // Without a view the frame falls back to 1024 x 614, the size main gives the offscreen
    // renderer.
    renderer.beginFrame(director.getView() ? director.getView()->getDesignResolutionSize()
                                           : engine::Size(1024, 614));
    director.drawScene(renderer);
    renderer.endFrame();
}

// With BENCH_DRAW_DETAIL set: the cost of every drawing call of the frame on its own (each flushed at once),
// so the expensive ones stand out.
void printCallCosts(SDL_Renderer* r, const std::vector<Call>& calls) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        if (c.kind != Call::Kind::GEOMETRY && c.kind != Call::Kind::COPY && c.kind != Call::Kind::COPY_EX &&
            c.kind != Call::Kind::FILL)
            continue;
        // The state calls (tint, blend modes) just before it belong to it.
        std::size_t first = i;
        // Walks back over state calls until a drawing call or a CLEAR. In COLOR_MOD, COPY,
        // ALPHA_MOD, FILL the COPY at 1 gets first = 0, and the FILL at 3 gets first = 2.
        while (first > 0 && calls[first - 1].kind != Call::Kind::GEOMETRY &&
               calls[first - 1].kind != Call::Kind::COPY && calls[first - 1].kind != Call::Kind::COPY_EX &&
               calls[first - 1].kind != Call::Kind::FILL && calls[first - 1].kind != Call::Kind::CLEAR)
            --first;
        // State calls after the drawing call join its group as well, up to the next drawing call
        // or FLUSH; last is one past the end. In the same example the COPY gets last = 3, so
        // ALPHA_MOD is part of both groups.
        std::size_t last = i + 1;
        while (last < calls.size() && calls[last].kind != Call::Kind::GEOMETRY &&
               calls[last].kind != Call::Kind::COPY && calls[last].kind != Call::Kind::COPY_EX &&
               calls[last].kind != Call::Kind::FILL && calls[last].kind != Call::Kind::FLUSH)
            ++last;
        for (std::size_t k = first; k < last; ++k)
            if (k != i)
                std::fprintf(stderr, "  state kind %d rgba %d %d %d %d mode %d\n",
                             static_cast<int>(calls[k].kind), calls[k].r, calls[k].g, calls[k].b, calls[k].a,
                             static_cast<int>(calls[k].mode));
        // Copied before the clock starts, so the vertex copies are not timed.
        const std::vector<Call> group(calls.begin() + static_cast<std::ptrdiff_t>(first),
                                      calls.begin() + static_cast<std::ptrdiff_t>(last));
        Uint64 start = SDL_GetPerformanceCounter();
        for (int n = 0; n < 20; ++n) {
            // SDL may only queue drawing commands, so the flush inside the loop makes the work
            // happen within the timed span.
            replay(r, group);
            __real_SDL_RenderFlush(r);
        }
        // Ticks to microseconds for one of the 20 runs: 2,000,000 ticks at 1,000,000,000 per
        // second are 2,000 us, so 100 us each.
        double us = static_cast<double>(SDL_GetPerformanceCounter() - start) * 1e6 /
                    static_cast<double>(SDL_GetPerformanceFrequency()) / 20;
        int w = 0, h = 0;
        Uint8 alpha = 255;
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        // Asked after the replays, so alpha is what the group leaves on the texture, which a
        // trailing ALPHA_MOD may have changed since the draw. Calls without a texture print 0x0
        // and 255.
        if (c.texture) {
            SDL_QueryTexture(c.texture, nullptr, nullptr, &w, &h);
            SDL_GetTextureAlphaMod(c.texture, &alpha);
            SDL_GetTextureBlendMode(c.texture, &mode);
        }
        std::fprintf(stderr,
                     "call %2zu kind %d tex %dx%d src %dx%d dst %.0fx%.0f verts %zu alpha %d: %.0f us\n", i,
                     static_cast<int>(c.kind), w, h, c.src ? c.src->w : 0, c.src ? c.src->h : 0,
                     c.dst ? c.dst->w : 0.f, c.dst ? c.dst->h : 0.f, c.vertices.size(), alpha, us);
    }
}

// Sorts its own copy, so the caller's rounds keep their order. Five values give the third
// smallest, an even count the upper of the middle two, and none gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<bench::Moment> moments = bench::takeMoments(argc, argv);
    benchmark::Initialize(&argc, argv);

    bench::BenchProgram program;
    if (!program.ok())
        return 1;
    auto renderer = engine::Renderer::createOffscreen(engine::Size(1024, 614));
    if (!renderer)
        return 1;
    double worst = 0;
    for (const bench::Moment& moment : moments) {
        // A round that ends too early stops the whole program with status 1: later moments are not
        // measured and the final draw_ratio is not printed.
        if (!program.runUntil(moment.seconds)) {
            std::fprintf(stderr, "bench_draw: the round ended before %s (%g s)\n", moment.name.c_str(),
                         moment.seconds);
            return 1;
        }
        drawFrame(*renderer); // uploads every texture once
        g_calls.clear();
        // Exactly one frame is recorded. Left on, the flag would make the benchmark's own engine
        // frames add to g_calls and pay for the copies.
        g_recording = true;
        drawFrame(*renderer);
        g_recording = false;
        std::vector<Call> calls = std::move(g_calls);
        // A moved-from vector is valid but its contents are unspecified, so it is cleared before
        // the next use.
        g_calls.clear();
        // What the frame is made of: triangles (rotated or skewed quads, skeleton regions) cost the software
        // renderer far more per pixel than rectangle copies and fills.
        int triangles = 0, copies = 0, fills = 0, unblended = 0;
        for (const Call& c : calls) {
            triangles += c.kind == Call::Kind::GEOMETRY;
            copies += c.kind == Call::Kind::COPY || c.kind == Call::Kind::COPY_EX;
            fills += c.kind == Call::Kind::FILL;
            // Counts the calls that switch a texture to no blending, not the copies that follow:
            // two copies after one switch count as 1.
            unblended += c.kind == Call::Kind::TEX_BLEND && c.mode == SDL_BLENDMODE_NONE;
        }
        bench::printResult("draw_unblended_copies." + moment.name, unblended);
        bench::printResult("draw_triangle_calls." + moment.name, triangles);
        bench::printResult("draw_copy_calls." + moment.name, copies);
        bench::printResult("draw_fill_calls." + moment.name, fills);
        // Only the variable's presence matters, so an empty value turns the detail on too. It goes
        // to stderr, before the benchmarks run.
        if (std::getenv("BENCH_DRAW_DETAIL"))
            printCallCosts(renderer->sdlRenderer(), calls);

        // A few rounds, the order of the pair turned each round, so a change in the machine's load between
        // the two sides of a round cancels out; the figures are the medians of the rounds.
        constexpr int kRounds = 5;
        engine::Renderer* target = renderer.get();
        // Used both to register a benchmark and to look its result up, so the two must agree.
        // UseRealTime would add /real_time to the reported names, as the lookups in bench_http.cpp
        // show.
        const auto roundName = [&](const char* side, int round) {
            return std::string(side) + "/" + moment.name + "/" + std::to_string(round);
        };
        for (int round = 1; round <= kRounds; ++round) {
            // Round 1 gives true, false, so the engine goes first; round 2 gives false, true, so
            // the bare loop does.
            for (const bool engineSide : {round % 2 == 1, round % 2 == 0}) {
                if (engineSide)
                    benchmark::RegisterBenchmark(roundName("engine_draw", round).c_str(),
                                                 [target](benchmark::State& state) {
                                                     for (auto _ : state)
                                                         drawFrame(*target);
                                                 })
                        ->Unit(benchmark::kMicrosecond);
                else
                    benchmark::RegisterBenchmark(roundName("bare_sdl", round).c_str(),
                                                 [target, &calls](benchmark::State& state) {
                                                     // calls is captured by reference and must outlive
                                                     // the run; it belongs to this pass of the moment
                                                     // loop.
                                                     for (auto _ : state)
                                                         replay(target->sdlRenderer(), calls);
                                                 })
                        ->Unit(benchmark::kMicrosecond);
            }
        }
        bench::CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // Without this the next moment would run these benchmarks again, with references to a
        // calls vector that no longer exists.
        benchmark::ClearRegisteredBenchmarks();

        std::vector<double> engineRounds, bareRounds, ratios;
        for (int round = 1; round <= kRounds; ++round) {
            const double e = reporter.cpuMicros(roundName("engine_draw", round));
            const double b = reporter.cpuMicros(roundName("bare_sdl", round));
            engineRounds.push_back(e);
            bareRounds.push_back(b);
            // Rounds without a positive bare time are left out to avoid dividing by zero; if none
            // remain, the ratio is reported as 0.
            if (b > 0)
                ratios.push_back(e / b);
        }
        const double engineUs = median(engineRounds);
        const double bareUs = median(bareRounds);
        // The median of the per-round ratios, not the ratio of the medians: engine 10, 12, 20
        // against bare 5, 4, 16 gives 2, 3 and 1.25, so 2, where the medians 12 and 5 would give
        // 2.4.
        const double ratio = median(ratios);
        bench::printResult("draw_engine_us." + moment.name, engineUs);
        bench::printResult("draw_bare_us." + moment.name, bareUs);
        bench::printResult("draw_calls." + moment.name, static_cast<double>(renderer->drawCalls()));
        bench::printResult("draw_ratio." + moment.name, ratio);
        if (ratio > worst)
            worst = ratio;
    }
    // The largest ratio among the moments, or 0 if there were none.
    bench::printResult("draw_ratio", worst);
    return 0;
}
