// The Статистика screen; its content lands with its own change.
import { ScreenPlaceholder } from "../components/ScreenPlaceholder";

export default function Stats() {
  return <ScreenPlaceholder title="Статистика" />;
}
