// The Онбординг screen; its content lands with its own change.
import { ScreenPlaceholder } from "../components/ScreenPlaceholder";

export default function Onboarding() {
  return <ScreenPlaceholder title="Онбординг" />;
}
