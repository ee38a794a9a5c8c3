#include "runtime/main/main_load.h"

#include <cstdlib>
#include <cstring>

#include "render/render.h"
#include "render/render_warm_up.h"
#include "runtime/base/log.h"

namespace {

// The steps of the main demo, each followed by the drawing states of the
// clips it completed, prepared where nothing shows (the step's own time:
// the next loading frame comes after it).
struct PreparingSteps {
    const MainLoad* load;
    const MainLoadingSlices* slices;
    RenderPrep* prep;
};

void prepare(const MainLoad* load, RenderPrep* prep, uint8_t loading) {
    if (prep)
        render_prepare_clips(prep, loader_demo(load->package), loading, load->width, load->height, load->viewport,
                             load->caps, load->use_glsl);
}

int32_t step_and_prepare(void* context) {
    const PreparingSteps* p = static_cast<const PreparingSteps*>(context);
    const int32_t progress =
        p->slices ? p->slices->step(p->slices->context) : loader_step_demo(p->load->package, p->load->caps);
    if (progress <= 99) prepare(p->load, p->prep, 1);
    return progress;
}

void draw_frame(void* context, uint32_t time) {
    const PreparingSteps* p = static_cast<const PreparingSteps*>(context);
    p->slices->draw(p->slices->context, time);
}

// VT_BENCH_WARM=time0, for make bench alone: the first frame's states only,
// as the player prepared them before every clip's were.
bool time0_only() {
    const char* warm = std::getenv("VT_BENCH_WARM");
    return warm && std::strcmp(warm, "time0") == 0;
}

}  // namespace

void main_load_package(const MainLoad* load, Timer* timer, const MainLoadingSlices* slices) {
    Package* package = load->package;
    while (loader_step_loading_screen(package, load->caps) <= 99) {}
    loader_finish_loading_screen(package);
    RenderPrep* prep = load->warm_up && !time0_only() ? render_prep_create() : nullptr;
    PreparingSteps steps = {load, slices, prep};
    if (slices && timer) {
        // The slices' clock starts with the main demo.
        timer_reset(timer);
        const MainLoadingSlices preparing = {step_and_prepare, draw_frame, &steps};
        main_load_in_slices(timer, &preparing);
        slices->draw(slices->context, 100);
        slices->draw(slices->context, 100);
    } else {
        while (step_and_prepare(&steps) <= 99) {}
    }
    loader_finish_demo(package);
    // What the steps left (clips naming records loaded after them), then the
    // first demo frame's drawing once more, now with the finished textures:
    // prepared behind the loading screen rather than while the music plays.
    prepare(load, prep, 0);
    render_prep_free(prep);
    if (load->warm_up)
        render_warm_up(loader_demo(package), 0, load->width, load->height, load->viewport, load->caps, load->use_glsl);
    log_flush_repeats();
}
