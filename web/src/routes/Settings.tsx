// The Настройки screen; its content lands with its own change.
import { ScreenPlaceholder } from "../components/ScreenPlaceholder";

export default function Settings() {
  return <ScreenPlaceholder title="Настройки" />;
}
