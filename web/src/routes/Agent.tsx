// The Агент screen; its content lands with its own change.
import { ScreenPlaceholder } from "../components/ScreenPlaceholder";

export default function Agent() {
  return <ScreenPlaceholder title="Агент" />;
}
