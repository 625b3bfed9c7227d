// The page's animations take motion's features from here: `m` components
// under the smallest feature set, the animations alone (enter, exit and
// repeating ones; the page has no gesture animations), without the layout
// animations and drag that are most of the library's code. `strict` makes a
// full `motion` component an error, so none brings that code back.
import type { ReactNode } from "react";
import { domMin, LazyMotion } from "motion/react";

export function MotionFeatures({ children }: { children: ReactNode }) {
  return (
    <LazyMotion features={domMin} strict>
      {children}
    </LazyMotion>
  );
}
